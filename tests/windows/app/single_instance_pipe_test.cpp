/*
 * Tests the single-instance lock through SingleInstance objects made from a user string. Two made
 * from the same string share a server name: the later one's tryLock fails and the holder's
 * activationRequested fires once. A different string gets another name and locks on its own. A
 * destroyed holder frees its name for the next one. The last test opens the pipe by its path and
 * checks its DACL against the SID that currentUser reads from the process token.
 */
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include <windows.h>
#include <aclapi.h>

// One client per user on Windows: the instance is a named pipe, whose namespace the whole machine
// shares, so its name is the user's own and only the user may open it.
namespace {

// The SID of the user this process runs as.
std::unique_ptr<unsigned char[]> currentUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  // This first call has no buffer and is expected to fail; it only fills size with the bytes
  // TokenUser needs.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  // The buffer is never empty, but a zero size still leaves ok false, so the caller gets null.
  auto buffer = std::make_unique<unsigned char[]>(size ? size : 1);
  const bool ok = size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
  CloseHandle(token);
  return ok ? std::move(buffer) : nullptr;
}

TEST(SingleInstancePipe, ALaterStartOfTheSameUserHandsOverAndAnotherUsersDoesNot) {
  SingleInstance first(QStringLiteral("user-a"));
  ASSERT_TRUE(first.tryLock());
  QSignalSpy activation(&first, &SingleInstance::activationRequested);

  SingleInstance otherUser(QStringLiteral("user-b"));
  EXPECT_NE(otherUser.serverName(), first.serverName());
  EXPECT_TRUE(otherUser.tryLock()) << "another user's client is not this user's";

  SingleInstance second(QStringLiteral("user-a"));
  EXPECT_EQ(second.serverName(), first.serverName());
  EXPECT_FALSE(second.tryLock());
  // The handover reaches the first instance asynchronously, so the spy waits and runs the event
  // loop meanwhile.
  EXPECT_TRUE(activation.wait(5000));
  EXPECT_EQ(activation.size(), 1);
}

TEST(SingleInstancePipe, AClientThatEndedLeavesNothingInTheWay) {
  QString name;
  {
    SingleInstance ended(QStringLiteral("user-c"));
    ASSERT_TRUE(ended.tryLock());
    name = ended.serverName();
  }
  SingleInstance next(QStringLiteral("user-c"));
  EXPECT_EQ(next.serverName(), name);
  EXPECT_TRUE(next.tryLock());
}

TEST(SingleInstancePipe, OnlyThisUserMayOpenThePipe) {
  SingleInstance instance(QStringLiteral("user-d"));
  ASSERT_TRUE(instance.tryLock());
  const auto user = currentUser();
  ASSERT_TRUE(user);
  // User.Sid points into the buffer held by user, so that buffer must outlive userSid.
  const PSID userSid = reinterpret_cast<TOKEN_USER *>(user.get())->User.Sid;

  const std::wstring path = (QStringLiteral("\\\\.\\pipe\\") + instance.serverName()).toStdWString();
  // READ_CONTROL is the least access that still lets GetSecurityInfo read the DACL.
  HANDLE pipe = CreateFileW(path.c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                     nullptr, &descriptor);
  CloseHandle(pipe);
  ASSERT_EQ(read, DWORD(ERROR_SUCCESS));
  // A null DACL grants access to everyone, which is why null fails here.
  ASSERT_NE(dacl, nullptr) << "no access list: everybody may open it";
  EXPECT_GE(dacl->AceCount, 1);
  for (WORD i = 0; i < dacl->AceCount; ++i) {
    void *entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    const auto *header = static_cast<ACE_HEADER *>(entry);
    // Only access-allowed entries are checked, and each must name this user. Denying entries and
    // other types are skipped.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(entry);
    // SidStart is the first DWORD of the SID stored inside the entry. The const_cast is needed
    // because EqualSid takes a non-const PSID.
    EXPECT_TRUE(EqualSid(const_cast<DWORD *>(&allowed->SidStart), userSid)) << "entry " << i << " admits someone else";
  }
  LocalFree(descriptor);
}

}  // namespace
