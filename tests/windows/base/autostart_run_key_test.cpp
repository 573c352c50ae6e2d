/*
 * Checks autostart::isEnabled and setEnabled against the current user's Run key. The fixture
 * removes the program's value before and after each test, and the other program's value after each
 * test.
 */
#include "base/autostart.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>

#include <windows.h>

// The start-at-log-in entry on Windows: a value of the user's Run key, read back here with the
// registry's own calls rather than through the code under test.
namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kValue[] = L"KelmoVPN.Autostart";

// The value's text, or nothing when it is not there.
std::optional<QString> runValue(const wchar_t *name) {
  wchar_t text[2048];
  // The size is in bytes, 4096 here. A value longer than the buffer, or one that is not REG_SZ,
  // fails the call and reads as absent.
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return QString::fromWCharArray(text);
}

void setRunValue(const wchar_t *name, const QString &text) {
  const std::wstring value = text.toStdWString();
  // The size is in bytes and includes the terminating null. For example, "C:\other.exe" has 12
  // characters, so (12 + 1) * 2 = 26.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, name, REG_SZ, value.c_str(),
                            DWORD((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// The result is ignored, so removing a value that is not there does no harm.
void removeRunValue(const wchar_t *name) { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name); }

class AutostartRunKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { removeRunValue(kValue); }
  void TearDown() override {
    removeRunValue(kValue);
    removeRunValue(L"Other.Program");
  }
};

TEST_F(AutostartRunKeyTest, WritesAValueThatStartsTheProgramWithTheOptionAndRemovesIt) {
  struct Case {
    const char *program;  // as QCoreApplication::applicationFilePath gives it
    const char *value;    // the command line Windows runs at log-in
  };
  // Forward slashes must become backslashes, the path is quoted because it has spaces, and
  // --autostart follows it. The second case adds parentheses, a percent sign and non-ASCII UTF-8
  // bytes, all of which must pass through unchanged.
  const Case cases[] = {
      {"C:/Users/a/AppData/Local/Programs/Kelmo VPN/kelmovpn.exe",
       R"("C:\Users\a\AppData\Local\Programs\Kelmo VPN\kelmovpn.exe" --autostart)"},
      {"C:/Program Files/Kelmo VPN (x64)/100% \xd0\x9a/kelmovpn.exe",
       "\"C:\\Program Files\\Kelmo VPN (x64)\\100% \xd0\x9a\\kelmovpn.exe\" --autostart"},
  };
  // This value of another program is checked after the loop, to show that setEnabled touches only
  // its own value.
  setRunValue(L"Other.Program", QStringLiteral("C:\\other.exe"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_FALSE(autostart::isEnabled());
    // An empty returned string means success.
    EXPECT_EQ(autostart::setEnabled(true, QString::fromUtf8(c.program)), QString());
    EXPECT_TRUE(autostart::isEnabled());
    EXPECT_EQ(runValue(kValue), QString::fromUtf8(c.value));
    EXPECT_EQ(autostart::setEnabled(false, QString::fromUtf8(c.program)), QString());
    EXPECT_EQ(runValue(kValue), std::nullopt);
    EXPECT_FALSE(autostart::isEnabled());
  }
  EXPECT_EQ(runValue(L"Other.Program"), QStringLiteral("C:\\other.exe")) << "another program's value stays";
  EXPECT_EQ(autostart::setEnabled(false, QString()), QString()) << "removing a missing value is fine";
}

TEST_F(AutostartRunKeyTest, AValueWithoutTheOptionIsNotThisEntry) {
  // The quoted program path alone, without --autostart, must not count as enabled.
  setRunValue(kValue, QStringLiteral("\"C:\\Program Files\\Kelmo VPN\\kelmovpn.exe\""));
  EXPECT_FALSE(autostart::isEnabled());
}

}  // namespace
