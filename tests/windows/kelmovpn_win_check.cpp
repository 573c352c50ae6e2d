// Checks the Windows native helper library the way the client uses it: loaded by name with
// LoadLibraryW, every function bound with GetProcAddress, every returned text released with
// FreeString. Prints one line per case and closes with "N passed, N failed".
//
// Under wine, a case that fails because wine does not implement the Windows behaviour it relies on
// is reported as an expected failure with the reason, never as a pass.
//
// The same program plays the processes the job cases need:
//   --leaf    waits forever
//   --child   starts a --leaf, prints its process id, waits forever
//   --client  loads the library, starts a --child in the library's job, prints
//             "<child id> <leaf id>", and returns when its standard input closes

#include "kelmovpn.h"

#include <windows.h>
#include <wininet.h>

// Before netfw.h, so its GUIDs are defined here.
#include <initguid.h>

#include <netfw.h>
#include <oleauto.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every wait in the cases is bounded by this many milliseconds, which is 10 s. A process or pipe
// that stays silent longer makes its case report a failure instead of hanging the run.
constexpr DWORD kBoundMs = 10000;  // upper bound for anything a case waits for
// This is a subkey of HKEY_CURRENT_USER, the per-user autostart list. setRunValue, runValueExists
// and removeRunValue all open it relative to that root.
constexpr const wchar_t *kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// --- the library, bound as the client binds it -------------------------------------------------

struct Library {
  // Null until load succeeds. buildCases reads the library's directory and its export table
  // through this handle.
  HMODULE module = nullptr;
  // Each slot takes the exact type of the header's declaration through decltype, so every call
  // below is checked against the header's signature. Each slot stays null until load binds it.
  decltype(&SetSystemProxy) setSystemProxy = nullptr;
  decltype(&CleanProxy) cleanProxy = nullptr;
  decltype(&StopSingBox) stopSingBox = nullptr;
  decltype(&AssignToJobObject) assignToJobObject = nullptr;
  decltype(&AddFirewallRule) addFirewallRule = nullptr;
  decltype(&AddXrayFirewallRule) addXrayFirewallRule = nullptr;
  decltype(&CheckFirewallRule) checkFirewallRule = nullptr;
  decltype(&CheckXrayFirewallRule) checkXrayFirewallRule = nullptr;
  decltype(&DeleteFirewallRule) deleteFirewallRule = nullptr;
  decltype(&DeleteXrayFirewallRule) deleteXrayFirewallRule = nullptr;
  decltype(&DeleteAutorun) deleteAutorun = nullptr;
  decltype(&TruncateSingLog) truncateSingLog = nullptr;
  decltype(&TruncateDllLog) truncateDllLog = nullptr;
  // Every text the other functions return has to go back through this pointer. take does that, so
  // each returned text must pass through take exactly once.
  decltype(&FreeString) freeString = nullptr;

  // Copies a returned text and releases it, as the client's withClean does.
  std::string take(char *text) const {
    // A null result never reaches freeString. The marker "<null>" lets a case tell "no text" apart
    // from an empty text.
    if (!text) return "<null>";
    // The text is copied before it is released, because after freeString the library's buffer must
    // no longer be read.
    std::string copy = text;
    freeString(text);
    return copy;
  }
};

// F is the slot's function-pointer type. GetProcAddress returns FARPROC, so the cast goes through
// void * to reach an unrelated function-pointer type. Each name that fails to bind is appended to
// `error`, with ", " before every name but the first.
template <class F>
bool bindOne(HMODULE module, const char *name, F &slot, std::string &error) {
  slot = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
  if (!slot) error += std::string(error.empty() ? "" : ", ") + name;
  return slot != nullptr;
}

// The slots are reset first, so a reload after FreeLibrary keeps no pointer into the unloaded
// image. The library is loaded by bare name, so the usual DLL search order finds it, starting with
// the executable's own directory.
bool load(Library &lib, std::string &error) {
  lib = Library{};
  lib.module = LoadLibraryW(L"kelmovpn.dll");
  if (!lib.module) {
    error = "LoadLibraryW(kelmovpn.dll) failed: error " + std::to_string(GetLastError());
    return false;
  }
  // All fourteen names are tried even after a miss, so one failed load lists every absent export,
  // e.g. "missing exports: CleanProxy, FreeString".
  std::string missing;
  bindOne(lib.module, "SetSystemProxy", lib.setSystemProxy, missing);
  bindOne(lib.module, "CleanProxy", lib.cleanProxy, missing);
  bindOne(lib.module, "StopSingBox", lib.stopSingBox, missing);
  bindOne(lib.module, "AssignToJobObject", lib.assignToJobObject, missing);
  bindOne(lib.module, "AddFirewallRule", lib.addFirewallRule, missing);
  bindOne(lib.module, "AddXrayFirewallRule", lib.addXrayFirewallRule, missing);
  bindOne(lib.module, "CheckFirewallRule", lib.checkFirewallRule, missing);
  bindOne(lib.module, "CheckXrayFirewallRule", lib.checkXrayFirewallRule, missing);
  bindOne(lib.module, "DeleteFirewallRule", lib.deleteFirewallRule, missing);
  bindOne(lib.module, "DeleteXrayFirewallRule", lib.deleteXrayFirewallRule, missing);
  bindOne(lib.module, "DeleteAutorun", lib.deleteAutorun, missing);
  bindOne(lib.module, "TruncateSingLog", lib.truncateSingLog, missing);
  bindOne(lib.module, "TruncateDllLog", lib.truncateDllLog, missing);
  bindOne(lib.module, "FreeString", lib.freeString, missing);
  if (!missing.empty()) {
    error = "missing exports: " + missing;
    return false;
  }
  return true;
}

// The names in the loaded module's export directory.
std::vector<std::string> exportedNames(HMODULE module, DWORD &functionCount) {
  // The module handle is the image's base address in memory. e_lfanew leads to the NT headers,
  // their export data directory gives the RVA of IMAGE_EXPORT_DIRECTORY, and every RVA below is
  // added to that same base.
  const auto *base = reinterpret_cast<const BYTE *>(module);
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::vector<std::string> names;
  // The count is set before the early return, so a module with no export directory reports 0
  // functions and an empty name list.
  functionCount = 0;
  if (!entry.VirtualAddress) return names;
  const auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + entry.VirtualAddress);
  // NumberOfFunctions also counts exports that have only an ordinal. Because the exports case
  // checks this count as well as the name count, an unnamed extra export still fails that case.
  functionCount = exports->NumberOfFunctions;
  // AddressOfNames is an array of NumberOfNames RVAs, each pointing at a NUL-terminated export
  // name.
  const auto *nameRvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    names.emplace_back(reinterpret_cast<const char *>(base + nameRvas[i]));
  return names;
}

// --- small Windows helpers ---------------------------------------------------------------------

std::wstring selfPath() {
  // The buffer is sized for 32768 wide characters, the longest extended-length path.
  // GetModuleFileNameW returns the count it copied without the terminator, so the resize drops the
  // padding. A null module names the running executable.
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

std::wstring moduleDir(HMODULE module) {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  // Everything before the last backslash or slash is kept, so "C:\\x\\kelmovpn.dll" gives "C:\\x".
  // The log files and the firewall rule paths are looked for in this directory.
  return path.substr(0, path.find_last_of(L"\\/"));
}

std::string narrow(const std::wstring &text) {
  std::string out;
  // This is not an encoding conversion: each code unit at or above 128 becomes '?', so L"Ü.log"
  // gives "?.log". It feeds the printed messages and the firewall rule path built from the
  // library's directory.
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// Move-only owner of one kernel handle, closed on destruction or reset. INVALID_HANDLE_VALUE is
// stored as null because CreateFileW reports failure that way while OpenProcess uses null, so one
// bool test covers both.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE value) : h(value == INVALID_HANDLE_VALUE ? nullptr : value) {}
  Handle(Handle &&other) noexcept : h(other.h) { other.h = nullptr; }
  Handle &operator=(Handle &&other) noexcept {
    // Without the self-move guard, reset would close the very handle that is about to be taken
    // over.
    if (this != &other) {
      reset();
      h = other.h;
      other.h = nullptr;
    }
    return *this;
  }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (h) CloseHandle(h);
    h = nullptr;
  }
  explicit operator bool() const { return h != nullptr; }
};

// A zero-timeout wait. WAIT_TIMEOUT means the process object is not yet signalled, i.e. still
// running; a failed wait counts as not running.
bool running(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }
// True only when the process signals within `ms`. A timeout and a failed wait both give false.
bool endsWithin(HANDLE process, DWORD ms) { return WaitForSingleObject(process, ms) == WAIT_OBJECT_0; }

// Reads one line from a pipe, waiting at most `ms`; nullopt on timeout or a closed pipe.
std::optional<std::string> readLine(HANDLE pipe, DWORD ms) {
  // PeekNamedPipe is polled so the deadline can be enforced, since a plain ReadFile on an
  // anonymous pipe blocks without one. Reading one byte at a time consumes nothing past the
  // newline. Once the writer side is closed and drained, the peek fails and nullopt comes back.
  // "123\r\n" yields "123".
  std::string line;
  // The deadline is fixed once, so bytes arriving slowly cannot stretch the total wait past `ms`.
  // GetTickCount64 does not wrap.
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return std::nullopt;
    if (available == 0) {
      if (GetTickCount64() >= deadline) return std::nullopt;
      Sleep(1);
      continue;
    }
    char c = 0;
    DWORD got = 0;
    if (!ReadFile(pipe, &c, 1, &got, nullptr) || got != 1) return std::nullopt;
    if (c == '\n') return line;
    if (c != '\r') line += c;
  }
}

// The text goes straight to the standard handle with WriteFile, bypassing stdio buffering. The
// line therefore reaches the parent's readLine as soon as it is written, even though the writer
// then sleeps forever.
void writeOut(const std::string &text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Closing `in` gives the spawned process end-of-file on its standard input; --client relies on
// this to return. Every handle closes with the struct.
struct Spawned {
  Handle process;
  Handle thread;
  DWORD pid = 0;
  Handle out;  // read end of its standard output
  Handle in;   // write end of its standard input
};

// Starts this program in another mode, its standard input and output on pipes.
bool spawnSelf(const wchar_t *mode, DWORD flags, Spawned &spawned, std::string &error) {
  // Both pipes are created inheritable so their child-side ends can be passed in STARTUPINFO. The
  // parent's own two ends are then made non-inheritable; otherwise the child would also hold the
  // write end of its input pipe and never see end-of-file when `in` is closed.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&inRead, &inWrite, &inherit, 0)) {
    error = "CreatePipe failed: error " + std::to_string(GetLastError());
    return false;
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  // The ends are wrapped right away, so every early return below closes them.
  spawned.out = Handle(outRead);
  spawned.in = Handle(inWrite);
  // The parent's copies of the child-side ends close when this function returns. After that only
  // the child holds the output write end, so the parent's reads see the pipe break once the child
  // and anything that inherited it are gone.
  Handle childEnds[] = {Handle(outWrite), Handle(inRead)};

  // The executable path is quoted so spaces in it do not split the command line. The command is a
  // mutable std::wstring because CreateProcessW requires a writable command-line buffer.
  std::wstring command = L"\"" + selfPath() + L"\" " + mode;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = outWrite;
  PROCESS_INFORMATION info{};
  // bInheritHandles must be TRUE for the pipe ends named in STARTUPINFO to reach the child.
  // `flags` carries CREATE_SUSPENDED when startTreeInJob calls this.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &info)) {
    error = "CreateProcessW failed: error " + std::to_string(GetLastError());
    return false;
  }
  spawned.process = Handle(info.hProcess);
  spawned.thread = Handle(info.hThread);
  spawned.pid = info.dwProcessId;
  return true;
}

// Starts a process with no pipes (the leaf of the process tree).
bool spawnLeaf(PROCESS_INFORMATION &info) {
  // Nothing is inherited (FALSE), so the leaf holds no pipe end of its parent. The caller owns
  // both handles returned in `info`.
  std::wstring command = L"\"" + selfPath() + L"\" --leaf";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
}

// A --child started suspended, put into the library's job, then resumed, so the leaf it starts
// is born inside the job.
struct Tree {
  // The child is started by spawnSelf, so its standard output is the pipe from which its leaf's id
  // is read.
  Spawned child;
  // Opened by id with rights to wait on it, ask whether it is in a job, and terminate it.
  Handle leaf;
};

bool startTreeInJob(const Library &lib, Tree &tree, std::string &error) {
  // The order is: spawn suspended, assign to the job, resume, read the leaf id. The child runs no
  // code before it is in the job, so the leaf it creates starts inside the job too.
  if (!spawnSelf(L"--child", CREATE_SUSPENDED, tree.child, error)) return false;
  // The answer is judged only by whether it contains "Error"; any other text is taken as success.
  std::string answer = lib.take(lib.assignToJobObject(static_cast<int32_t>(tree.child.pid)));
  if (contains(answer, "Error")) {
    // Every failure after the spawn terminates the suspended or waiting child, so no process is
    // left sleeping forever.
    TerminateProcess(tree.child.process.h, 1);
    error = "AssignToJobObject answered \"" + answer + "\"";
    return false;
  }
  ResumeThread(tree.child.thread.h);
  std::optional<std::string> line = readLine(tree.child.out.h, kBoundMs);
  if (!line) {
    TerminateProcess(tree.child.process.h, 1);
    error = "the child did not report its leaf";
    return false;
  }
  // strtoul reads the leading digits. A line with none yields 0, and OpenProcess on id 0 fails,
  // which the next test catches.
  DWORD leafPid = std::strtoul(line->c_str(), nullptr, 10);
  tree.leaf = Handle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, leafPid));
  if (!tree.leaf) {
    TerminateProcess(tree.child.process.h, 1);
    error = "cannot open the leaf process " + *line;
    return false;
  }
  return true;
}

// --- proxy helpers (read and written directly, as another program would) -----------------------

struct Proxy {
  // INTERNET_PER_CONN_FLAGS bits; the PROXY_TYPE_PROXY bit is what every helper here treats as
  // "on".
  DWORD flags = 0;
  std::wstring server;
  std::wstring bypass;
};

std::optional<Proxy> queryProxy() {
  // The option list queries the settings of the default connection; a null handle asks for the
  // global setting.
  INTERNET_PER_CONN_OPTIONW options[3] = {};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  INTERNET_PER_CONN_OPTION_LISTW list{};
  list.dwSize = sizeof list;
  list.dwOptionCount = 3;
  list.pOptions = options;
  DWORD size = sizeof list;
  if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) return std::nullopt;
  Proxy proxy;
  // WinINet allocates the server and bypass strings, and the caller frees them with GlobalFree. A
  // null pointer means the option is unset and leaves the field empty.
  proxy.flags = options[0].Value.dwValue;
  for (int i : {1, 2}) {
    if (!options[i].Value.pszValue) continue;
    (i == 1 ? proxy.server : proxy.bypass) = options[i].Value.pszValue;
    GlobalFree(options[i].Value.pszValue);
  }
  return proxy;
}

// All three options are written in one call, with empty strings passed as they are. Only the API's
// success is returned; cases read the result back with queryProxy.
bool writeProxy(const Proxy &proxy) {
  INTERNET_PER_CONN_OPTIONW options[3] = {};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[0].Value.dwValue = proxy.flags;
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[1].Value.pszValue = const_cast<LPWSTR>(proxy.server.c_str());
  options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  options[2].Value.pszValue = const_cast<LPWSTR>(proxy.bypass.c_str());
  INTERNET_PER_CONN_OPTION_LISTW list{};
  list.dwSize = sizeof list;
  list.dwOptionCount = 3;
  list.pOptions = options;
  return InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list);
}

std::wstring loopback(int port) {
  const std::wstring address = L"127.0.0.1:" + std::to_wstring(port);
  return L"http=" + address + L";https=" + address;
}

// Stands for a proxy the user set by other means. Its non-loopback address cannot be mistaken for
// the library's. kNoProxy is the direct-only, switched-off state.
const Proxy kUserProxy{PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, L"http=10.1.2.3:3128;https=10.1.2.3:3128", L"<local>"};
const Proxy kNoProxy{PROXY_TYPE_DIRECT, L"", L""};

std::string describe(const std::optional<Proxy> &proxy) {
  if (!proxy) return "unreadable";
  return std::string(proxy->flags & PROXY_TYPE_PROXY ? "on" : "off") + " \"" + narrow(proxy->server) + "\"";
}

// The proxy a server list gives for one scheme: "host:port" applies to every protocol,
// "scheme=host:port" entries to theirs.
std::wstring proxyFor(const std::wstring &list, const std::wstring &scheme) {
  // Worked example: list "http=a:1;https=b:2" with scheme "https". The prefix "http" is compared
  // with the whole of "https" and differs, so the next entry "https=b:2" gives "b:2". The list
  // "c:3" gives "c:3" for any scheme. Entries split on ';' or space, empty ones are skipped, and a
  // later bare entry replaces an earlier one.
  std::wstring all;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find_first_of(L"; ", start);
    if (end == std::wstring::npos) end = list.size();
    const std::wstring entry = list.substr(start, end - start);
    start = end + 1;
    const size_t equals = entry.find(L'=');
    if (equals == std::wstring::npos) {
      if (!entry.empty()) all = entry;
    } else if (entry.compare(0, equals, scheme) == 0) {
      return entry.substr(equals + 1);
    }
  }
  return all;
}

// On, with http and https going where `server` sends them.
bool proxyOn(const std::optional<Proxy> &proxy, const std::wstring &server) {
  return proxy && (proxy->flags & PROXY_TYPE_PROXY) && proxyFor(proxy->server, L"http") == proxyFor(server, L"http") &&
         proxyFor(proxy->server, L"https") == proxyFor(server, L"https");
}

// An unreadable proxy is not "off" either, so a read failure fails every case that checks either
// state.
bool proxyOff(const std::optional<Proxy> &proxy) { return proxy && !(proxy->flags & PROXY_TYPE_PROXY); }

// Starting point of every proxy case: nothing of ours remembered, the proxy off.
void proxyBaseline(const Library &lib) {
  // The library is told to let go of anything it set, then the proxy is forced off directly. Each
  // proxy case therefore starts from the same state whatever the previous case left behind.
  lib.take(lib.setSystemProxy(nullptr));
  writeProxy(kNoProxy);
}

std::string readFile(const std::wstring &path) {
  // The file is opened with full sharing so the read succeeds while the library or a writer still
  // holds it. An unopenable file reads as "".
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string text;
  if (!file) return text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file.h, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

bool fileExists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// --- registry helpers ----------------------------------------------------------------------------

bool setRunValue(const wchar_t *name) {
  // RegCreateKeyExW creates the Run key if it is absent.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The data is an arbitrary command line, since DeleteAutorun is checked by value name only.
  // sizeof data includes the terminating NUL, as REG_SZ sizes should.
  const wchar_t data[] = L"\"C:\\Program Files\\Example\\example.exe\" --minimized";
  LSTATUS status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(data), sizeof data);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool runValueExists(const wchar_t *name) {
  // RRF_RT_ANY accepts any value type, and the null output pointers make this a pure existence
  // test.
  return RegGetValueW(HKEY_CURRENT_USER, kRunKey, name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// The status is ignored, so removing an absent value costs nothing.
void removeRunValue(const wchar_t *name) { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, name); }

// --- firewall helpers ----------------------------------------------------------------------------

struct RuleApi {
  // Lets the same case bodies run against both rule families through pointers to members, called
  // as (lib.*api.check)(). The members are typed from AddFirewallRule and its siblings, so kRules
  // compiles only while both families share signatures.
  const char *label;
  // The file name is joined to the library's directory to form the rule's program path.
  const char *exe;
  decltype(&AddFirewallRule) Library::*add;
  decltype(&CheckFirewallRule) Library::*check;
  decltype(&DeleteFirewallRule) Library::*remove;
};

const RuleApi kRules[] = {
    {"sing-box", "sing-box.exe", &Library::addFirewallRule, &Library::checkFirewallRule, &Library::deleteFirewallRule},
    {"xray", "xray.exe", &Library::addXrayFirewallRule, &Library::checkXrayFirewallRule,
     &Library::deleteXrayFirewallRule},
};

// Removes every copy of the rule, with a bound in case delete does not take effect.
void removeAllCopies(const Library &lib, const RuleApi &api) {
  // The loop deletes one copy per pass while check answers "true". Any other answer, including an
  // error, stops it, and 16 passes cap it if a delete has no effect.
  for (int i = 0; i < 16 && lib.take((lib.*api.check)()) == "true"; ++i) lib.take((lib.*api.remove)());
}

// --- the cases -----------------------------------------------------------------------------------

struct Case {
  std::string name;
  // When wine is detected and this is set, a failure is printed as XFAIL and counted neither as
  // passed nor failed.
  const char *wineGap;               // why wine 8.0 fails this case; nullptr when it should pass
  // runCases treats an empty result as a pass and prints any other text as what was seen.
  std::function<std::string()> run;  // "" when the behaviour holds, otherwise what was seen
};

std::vector<Case> buildCases(Library &lib) {
  // Cases run later, in push order. Most of them capture `lib` by reference, so it must outlive
  // the vector, and the reload done inside the CleanProxy case is what every later case calls
  // into.
  std::vector<Case> cases;
  const std::wstring dir = moduleDir(lib.module);

  // Both the name count and the function count must equal 14, and each expected name must appear,
  // so an extra or unnamed export fails even when all fourteen are present.
  cases.push_back({"the library exports exactly the 14 functions of its header", nullptr, [&lib] {
                     static const char *expected[] = {
                         "AddFirewallRule",        "AddXrayFirewallRule", "AssignToJobObject", "CheckFirewallRule",
                         "CheckXrayFirewallRule",  "CleanProxy",          "DeleteAutorun",     "DeleteFirewallRule",
                         "DeleteXrayFirewallRule", "FreeString",          "SetSystemProxy",    "StopSingBox",
                         "TruncateDllLog",         "TruncateSingLog"};
                     DWORD functions = 0;
                     std::vector<std::string> names = exportedNames(lib.module, functions);
                     std::string seen;
                     for (const auto &n : names) seen += n + " ";
                     if (names.size() != 14 || functions != 14) return "exports: " + seen;
                     for (const char *name : expected)
                       if (std::find(names.begin(), names.end(), name) == names.end())
                         return std::string("missing ") + name + "; exports: " + seen;
                     return std::string();
                   }});

  // System proxy.
  for (int port : {1, 10809, 65535}) {
    // Ports 1 and 65535 are the ends of the accepted range. The port is passed through a pointer,
    // and a null pointer means switching the proxy off.
    cases.push_back({"SetSystemProxy points the proxy at 127.0.0.1:" + std::to_string(port) + " and it reads back",
                     nullptr, [&lib, port] {
                       proxyBaseline(lib);
                       const int32_t value = port;
                       std::string answer = lib.take(lib.setSystemProxy(&value));
                       if (answer != "success") return "answer \"" + answer + "\"";
                       auto proxy = queryProxy();
                       if (!proxyOn(proxy, loopback(port))) return "proxy is " + describe(proxy);
                       return std::string();
                     }});
  }
  // Stricter than proxyOn: the whole server string must equal the loopback list character for
  // character.
  cases.push_back({"the proxy's server list reads back as written, with its http and https entries",
                   "wine 8.0 keeps only the http entry of the server list", [&lib] {
                     proxyBaseline(lib);
                     const int32_t port = 10809;
                     lib.take(lib.setSystemProxy(&port));
                     auto proxy = queryProxy();
                     if (!proxy) return std::string("unreadable");
                     if (proxy->server != loopback(port)) return "server list \"" + narrow(proxy->server) + "\"";
                     return std::string();
                   }});
  // Only the presence of "<local>" in the bypass list is checked.
  cases.push_back(
      {"the proxy's bypass list keeps local addresses direct", "wine 8.0 drops the proxy bypass list", [&lib] {
         proxyBaseline(lib);
         const int32_t port = 10809;
         lib.take(lib.setSystemProxy(&port));
         auto proxy = queryProxy();
         if (!proxy || proxy->bypass.find(L"<local>") == std::wstring::npos)
           return "bypass list \"" + (proxy ? narrow(proxy->bypass) : std::string("unreadable")) + "\"";
         return std::string();
       }});
  // Each notification kind gets its own case, so a wine gap in one kind does not hide the other.
  struct Notification {
    const char *kind;
    const char *wineGap;
  };
  for (const Notification n :
       {Notification{"settings-changed", nullptr},
        Notification{"refresh", "wine 8.0 fails INTERNET_OPTION_REFRESH without a session handle"}}) {
    cases.push_back(
        {std::string("the ") + n.kind + " notification after a proxy change is accepted", n.wineGap, [&lib, n, dir] {
           proxyBaseline(lib);
           // The library's own log is emptied first, so only lines from this SetSystemProxy call
           // can match the marker.
           lib.truncateDllLog();
           const int32_t port = 10809;
           std::string answer = lib.take(lib.setSystemProxy(&port));
           if (answer != "success") return "answer \"" + answer + "\" (the notifications are best-effort)";
           std::string log = readFile(dir + L"\\kelmovpn_native.log");
           std::string marker = std::string(n.kind) + " notification failed";
           auto at = log.find(marker);
           // The logged line is cut at its '\r'; when none follows, npos minus `at` takes the rest
           // of the log.
           if (at != std::string::npos) return "logged: " + log.substr(at, log.find('\r', at) - at);
           return std::string();
         }});
  }
  // Apart from being non-null, the answer's text is not checked; only the read-back state counts.
  cases.push_back({"SetSystemProxy(NULL) switches off the proxy it set", nullptr, [&lib] {
                     proxyBaseline(lib);
                     const int32_t port = 10809;
                     lib.take(lib.setSystemProxy(&port));
                     std::string answer = lib.take(lib.setSystemProxy(nullptr));
                     if (answer == "<null>") return std::string("no answer text");
                     auto proxy = queryProxy();
                     if (!proxyOff(proxy)) return "proxy is " + describe(proxy);
                     return std::string();
                   }});
  cases.push_back({"CleanProxy in a later run switches off a proxy left by an earlier run", nullptr, [&lib] {
                     proxyBaseline(lib);
                     const int32_t port = 10809;
                     lib.take(lib.setSystemProxy(&port));
                     // Unloading plays the end of the earlier run. load then rebinds `lib` in
                     // place, so the new instance starts with nothing remembered from the first.
                     FreeLibrary(lib.module);  // the earlier run ends without switching it off
                     std::string error;
                     if (!load(lib, error)) return "reload: " + error;
                     lib.cleanProxy();
                     auto proxy = queryProxy();
                     if (!proxyOff(proxy)) return "proxy is " + describe(proxy);
                     return std::string();
                   }});
  // Both ways of switching off get the same pair of cases below.
  struct Switch {
    const char *name;
    void (*call)(const Library &);
  };
  const Switch switches[] = {
      {"CleanProxy", [](const Library &l) { l.cleanProxy(); }},
      {"SetSystemProxy(NULL)", [](const Library &l) { l.take(l.setSystemProxy(nullptr)); }},
  };
  for (const Switch s : switches) {
    // The library sets 10809 and then the user writes kUserProxy. Switching off afterwards must
    // leave kUserProxy on.
    cases.push_back({std::string(s.name) + " leaves a proxy the user chose after ours", nullptr, [&lib, s] {
                       proxyBaseline(lib);
                       const int32_t port = 10809;
                       lib.take(lib.setSystemProxy(&port));
                       if (!writeProxy(kUserProxy)) return std::string("cannot set the user's proxy");
                       s.call(lib);
                       auto proxy = queryProxy();
                       if (!proxyOn(proxy, kUserProxy.server)) return "proxy is " + describe(proxy);
                       return std::string();
                     }});
    // The address is identical to the library's, but it is written after the baseline made the
    // library let go, so an address match alone must not make the library switch it off.
    cases.push_back(
        {std::string(s.name) + " leaves our address alone once this library has let go of it", nullptr, [&lib, s] {
           proxyBaseline(lib);  // the library lets go of what it set
           Proxy same{PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, loopback(10809), L"<local>"};
           if (!writeProxy(same)) return std::string("cannot set the user's proxy");
           s.call(lib);
           auto proxy = queryProxy();
           if (!proxyOn(proxy, same.server)) return "proxy is " + describe(proxy);
           return std::string();
         }});
  }
  // 0 and 65536 lie just outside 1..65535, and -1 is a negative value.
  for (int port : {0, -1, 65536}) {
    cases.push_back(
        {"SetSystemProxy refuses port " + std::to_string(port) + " and changes nothing", nullptr, [&lib, port] {
           proxyBaseline(lib);
           // The user's proxy is set first, so "changes nothing" means it still reads back on with
           // the same server.
           if (!writeProxy(kUserProxy)) return std::string("cannot set the user's proxy");
           const int32_t value = port;
           std::string answer = lib.take(lib.setSystemProxy(&value));
           if (!contains(answer, "Error")) return "answer \"" + answer + "\"";
           auto proxy = queryProxy();
           if (!proxyOn(proxy, kUserProxy.server)) return "proxy is " + describe(proxy);
           return std::string();
         }});
  }

  // Job object.
  cases.push_back({"StopSingBox ends a process given to the job and the process it started", nullptr, [&lib] {
                     // IsProcessInJob with a null job asks whether the leaf is in any job. This
                     // tells a tree that never entered a job apart from a StopSingBox that failed
                     // to end it.
                     Tree tree;
                     std::string error;
                     if (!startTreeInJob(lib, tree, error)) return error;
                     if (!running(tree.child.process.h) || !running(tree.leaf.h))
                       return std::string("the tree did not start");
                     BOOL leafInJob = FALSE;
                     if (!IsProcessInJob(tree.leaf.h, nullptr, &leafInJob) || !leafInJob) {
                       const DWORD error = GetLastError();
                       TerminateProcess(tree.leaf.h, 1);
                       TerminateProcess(tree.child.process.h, 1);
                       return "the grandchild is not in a job (error " + std::to_string(error) + ")";
                     }
                     lib.stopSingBox();
                     // StopSingBox returns once they are gone.
                     const bool child = !running(tree.child.process.h), leaf = !running(tree.leaf.h);
                     if (!child || !leaf) {
                       TerminateProcess(tree.leaf.h, 1);
                       TerminateProcess(tree.child.process.h, 1);
                       return std::string("still running:") + (child ? "" : " child") + (leaf ? "" : " grandchild");
                     }
                     return std::string();
                   }});
  // Runs after the previous case stopped the job, so a successful startTreeInJob here shows the
  // job still accepts processes.
  cases.push_back({"after StopSingBox the job takes new processes", nullptr, [&lib] {
                     Tree tree;
                     std::string error;
                     if (!startTreeInJob(lib, tree, error)) return error;
                     lib.stopSingBox();
                     if (running(tree.child.process.h) || running(tree.leaf.h)) return std::string("not ended");
                     return std::string();
                   }});
  struct Death {
    const char *how;
    bool kill;
  };
  // The client is spawned with no flags and is not put in a job by this process. Only the
  // library's job inside the client can end the child and the leaf.
  for (const Death d : {Death{"is killed", true}, Death{"exits", false}}) {
    cases.push_back({std::string("a child and a grandchild in the job end when the client ") + d.how, nullptr, [d] {
                       Spawned client;
                       std::string error;
                       if (!spawnSelf(L"--client", 0, client, error)) return error;
                       std::optional<std::string> line = readLine(client.out.h, kBoundMs);
                       // The first character must be a digit because a failing client writes
                       // "error: ..." on that line.
                       if (!line || line->empty() || !std::isdigit(static_cast<unsigned char>((*line)[0]))) {
                         TerminateProcess(client.process.h, 1);
                         return "the client reported \"" + line.value_or("nothing") + "\"";
                       }
                       DWORD childPid = 0, leafPid = 0;
                       // DWORD is unsigned long on Windows, so %lu matches both fields.
                       std::sscanf(line->c_str(), "%lu %lu", &childPid, &leafPid);
                       // The ids come from another process, so each is opened here; a failed open
                       // or a process already gone is reported without killing anything but the
                       // client.
                       Handle child(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, childPid));
                       Handle leaf(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, leafPid));
                       if (!child || !leaf || !running(child.h) || !running(leaf.h)) {
                         TerminateProcess(client.process.h, 1);
                         return "cannot watch the processes " + *line;
                       }
                       // Closing `in` closes the only write end of the client's input, since the
                       // parent's end was not inherited, so the client's ReadFile sees
                       // end-of-file.
                       if (d.kill)
                         TerminateProcess(client.process.h, 1);
                       else
                         client.in.reset();  // its input closes, it returns from main
                       if (!endsWithin(client.process.h, kBoundMs)) return std::string("the client did not end");
                       // Each of the two waits is bounded separately, so a stuck pair can add up
                       // to 20 s.
                       const bool childEnded = endsWithin(child.h, kBoundMs), leafEnded = endsWithin(leaf.h, kBoundMs);
                       if (!childEnded) TerminateProcess(child.h, 1);
                       if (!leafEnded) TerminateProcess(leaf.h, 1);
                       if (!childEnded || !leafEnded)
                         return std::string("still running:") + (childEnded ? "" : " child") +
                                (leafEnded ? "" : " grandchild");
                       return std::string();
                     }});
  }
  cases.push_back({"AssignToJobObject answers an error for a process that has ended", nullptr, [&lib] {
                     // The process is ended and waited for before the call, so its id refers only
                     // to a process that has exited.
                     PROCESS_INFORMATION info{};
                     if (!spawnLeaf(info)) return std::string("cannot start a process");
                     Handle process(info.hProcess), thread(info.hThread);  // held, so the id is not reused
                     TerminateProcess(process.h, 0);
                     if (!endsWithin(process.h, kBoundMs)) return std::string("the process did not end");
                     std::string answer = lib.take(lib.assignToJobObject(static_cast<int32_t>(info.dwProcessId)));
                     if (!contains(answer, "Error")) return "answer \"" + answer + "\"";
                     return std::string();
                   }});
  // Each id must draw an answer containing "Error".
  for (int32_t pid : {0, -4}) {
    cases.push_back({"AssignToJobObject answers an error for process id " + std::to_string(pid), nullptr, [&lib, pid] {
                       std::string answer = lib.take(lib.assignToJobObject(pid));
                       if (!contains(answer, "Error")) return "answer \"" + answer + "\"";
                       return std::string();
                     }});
  }

  // Firewall.
  cases.push_back({"the firewall's COM objects can be created", nullptr, [] {
                     // Probes the firewall's COM objects without the library, so a failing rule
                     // case can be told apart from a system that lacks them. CoUninitialize runs
                     // only if CoInitializeEx succeeded, which includes S_FALSE when the thread
                     // was already initialized.
                     HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                     std::string result;
                     INetFwPolicy2 *policy = nullptr;
                     INetFwRules *rules = nullptr;
                     INetFwRule *rule = nullptr;
                     HRESULT hr = CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2,
                                                   reinterpret_cast<void **>(&policy));
                     // Each step runs only if the one before succeeded. `result` names the first
                     // step that failed and `hr` keeps its code.
                     if (FAILED(hr))
                       result = "NetFwPolicy2";
                     else if (FAILED(hr = policy->get_Rules(&rules)))
                       result = "INetFwPolicy2::get_Rules";
                     else if (FAILED(hr = CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER,
                                                           IID_INetFwRule, reinterpret_cast<void **>(&rule))))
                       result = "NetFwRule";
                     if (rule) rule->Release();
                     if (rules) rules->Release();
                     if (policy) policy->Release();
                     if (SUCCEEDED(init)) CoUninitialize();
                     if (!result.empty()) {
                       char code[16];
                       // Formats, for example, "0x80004005"; 16 bytes hold the 10 characters and
                       // the terminator.
                       std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
                       result += std::string(" failed (") + code + ")";
                     }
                     return result;
                   }});
  for (const RuleApi &api : kRules) {
    // The rule points at the program file in the library's directory; it does not have to exist
    // for add to be judged.
    const std::string path = narrow(dir) + "\\" + api.exe;
    cases.push_back({std::string(api.label) + " rule: add twice, check, each delete removes one copy",
                     "wine 8.0 stubs the firewall rule collection: Add and Remove answer S_OK and do nothing, Item is "
                     "not implemented",
                     [&lib, &api, path] {
                       // Starting with no copy makes "check before add" meaningful.
                       removeAllCopies(lib, api);
                       std::string seen;
                       // Only the first unexpected answer is kept, but every later step still
                       // runs, so the closing removeAllCopies meets a known state.
                       auto step = [&](const char *what, std::string answer, bool ok) {
                         if (seen.empty() && !ok) seen = std::string(what) + " answered \"" + answer + "\"";
                       };
                       std::string a = lib.take((lib.*api.check)());
                       step("check before add", a, a == "false");
                       // Two adds must make two copies: after one delete check still answers
                       // "true", and only after the second does it answer "false".
                       a = lib.take((lib.*api.add)(path.c_str()));
                       step("add", a, !contains(a, "Error"));
                       a = lib.take((lib.*api.add)(path.c_str()));
                       step("second add", a, !contains(a, "Error"));
                       a = lib.take((lib.*api.check)());
                       step("check after add", a, a == "true");
                       a = lib.take((lib.*api.remove)());
                       step("first delete", a, !contains(a, "Error"));
                       a = lib.take((lib.*api.check)());
                       step("check after one delete", a, a == "true");
                       a = lib.take((lib.*api.remove)());
                       step("second delete", a, !contains(a, "Error"));
                       a = lib.take((lib.*api.check)());
                       step("check after both deletes", a, a == "false");
                       a = lib.take((lib.*api.remove)());
                       // A third delete finds nothing to remove and must answer with an error.
                       step("delete of an absent rule", a, contains(a, "Error"));
                       removeAllCopies(lib, api);
                       return seen;
                     }});
    // Passes either when add reports an error or when check then answers "true". Any check answer
    // other than "true", "false" or an error fails the case.
    cases.push_back(
        {std::string(api.label) + " rule: an add reported as success is seen by check", nullptr, [&lib, &api, path] {
           removeAllCopies(lib, api);
           std::string added = lib.take((lib.*api.add)(path.c_str()));
           std::string checked = lib.take((lib.*api.check)());
           removeAllCopies(lib, api);
           if (!contains(added, "Error") && checked != "true")
             return "add answered \"" + added + "\" but check answered \"" + checked + "\"";
           if (checked != "true" && checked != "false" && !contains(checked, "Error"))
             return "check answered \"" + checked + "\"";
           return std::string();
         }});
    struct BadPath {
      const char *what;
      const char *path;
    };
    // The \xff and \xfe bytes cannot occur anywhere in valid UTF-8, so that path cannot be
    // decoded.
    for (const BadPath bad :
         {BadPath{"a null", nullptr}, BadPath{"an empty", ""}, BadPath{"a relative", "lib_win\\sing-box.exe"},
          BadPath{"a non-UTF-8", "C:\\\xff\xfe.exe"}}) {
      cases.push_back({std::string(api.label) + " rule: add refuses " + bad.what + " path", nullptr, [&lib, &api, bad] {
                         std::string answer = lib.take((lib.*api.add)(bad.path));
                         if (!contains(answer, "Error")) return "answer \"" + answer + "\"";
                         return std::string();
                       }});
    }
  }

  // Autostart value.
  cases.push_back({"DeleteAutorun removes the program's Run values and keeps others", nullptr, [&lib] {
                     // Both spellings count as the program's own. A third value with an unrelated
                     // name must survive the call.
                     const wchar_t *ours[] = {L"KelmoVPN", L"Kelmo VPN"};
                     for (const wchar_t *name : ours)
                       if (!setRunValue(name)) return std::string("cannot write the Run key");
                     setRunValue(L"Kelmo Check Other");
                     lib.deleteAutorun();
                     std::string result;
                     for (const wchar_t *name : ours)
                       if (runValueExists(name)) result += " \"" + narrow(name) + "\" left";
                     if (!runValueExists(L"Kelmo Check Other")) result += " another program's value removed";
                     // Only the unrelated value is cleaned up here; the program's own values are
                     // expected to be gone already.
                     removeRunValue(L"Kelmo Check Other");
                     return result;
                   }});
  cases.push_back({"DeleteAutorun without a Run value of ours changes nothing", nullptr, [&lib] {
                     // The program's values are removed first, so the call finds none of its own.
                     removeRunValue(L"KelmoVPN");
                     removeRunValue(L"Kelmo VPN");
                     setRunValue(L"Kelmo Check Other");
                     lib.deleteAutorun();
                     const bool kept = runValueExists(L"Kelmo Check Other");
                     removeRunValue(L"Kelmo Check Other");
                     return kept ? std::string() : std::string("another program's value removed");
                   }});

  // Log truncation.
  struct Log {
    // Pairs each truncate function with the file in the library's directory that it must empty.
    const char *function;
    const wchar_t *file;
    void (*call)(const Library &);
  };
  const Log logs[] = {
      {"TruncateSingLog", L"sing-box.log", [](const Library &l) { l.truncateSingLog(); }},
      {"TruncateDllLog", L"kelmovpn_native.log", [](const Library &l) { l.truncateDllLog(); }},
  };
  for (const Log log : logs) {
    const std::wstring path = dir + L"\\" + log.file;
    cases.push_back({std::string(log.function) + " empties " + narrow(log.file) + " while a writer holds it open",
                     nullptr, [&lib, log, path] {
                       // The writer opens it as a logging core does: appending, sharing read and write.
                       Handle writer(CreateFileW(path.c_str(), FILE_APPEND_DATA | GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
                       // The writer does not share delete access, so the library cannot delete and
                       // recreate the file while the writer holds it.
                       if (!writer) return "cannot open " + narrow(path);
                       const std::string before(4096, 'x');
                       DWORD written = 0;
                       WriteFile(writer.h, before.data(), static_cast<DWORD>(before.size()), &written, nullptr);
                       // The file must be 4096 bytes or more before the call, so a size of 0
                       // afterwards shows the call worked.
                       log.call(lib);
                       LARGE_INTEGER size{};
                       GetFileSizeEx(writer.h, &size);
                       if (size.QuadPart != 0) return "size after truncation " + std::to_string(size.QuadPart);
                       // The handle only appends, so this write lands at the file's current end. A
                       // total of 7 bytes shows that the file the writer holds was itself cut to
                       // zero.
                       WriteFile(writer.h, "after\r\n", 7, &written, nullptr);
                       GetFileSizeEx(writer.h, &size);
                       // The writer is closed before DeleteFileW, since it did not share delete
                       // access.
                       writer.reset();
                       DeleteFileW(path.c_str());
                       if (size.QuadPart != 7)
                         return "the writer's next line made the file " + std::to_string(size.QuadPart) + " bytes";
                       return std::string();
                     }});
    // Any file present after the call was created by it. The file is removed again so later runs
    // start the same way.
    cases.push_back(
        {std::string(log.function) + " leaves a missing " + narrow(log.file) + " missing", nullptr, [&lib, log, path] {
           DeleteFileW(path.c_str());
           log.call(lib);
           if (fileExists(path)) {
             DeleteFileW(path.c_str());
             return std::string("the file was created");
           }
           return std::string();
         }});
  }

  // The last case; it returns "" unless the call brings the process down.
  cases.push_back({"FreeString accepts a null pointer", nullptr, [&lib] {
                     lib.freeString(nullptr);
                     return std::string();
                   }});
  return cases;
}

const char *wineVersion() {
  // Under wine, ntdll exports wine_get_version; on Windows the lookup fails and this returns null.
  // The cast goes through void * because GetProcAddress returns FARPROC.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get = reinterpret_cast<const char *(*)()>(
      reinterpret_cast<void *>(ntdll ? GetProcAddress(ntdll, "wine_get_version") : nullptr));
  return get ? get() : nullptr;
}

int runCases() {
  Library lib;
  std::string error;
  // A load failure is reported in the same closing format as a normal run.
  if (!load(lib, error)) {
    std::printf("FAIL  the library loads and binds: %s\n0 passed, 1 failed\n", error.c_str());
    return 1;
  }
  const char *wine = wineVersion();
  if (wine) std::printf("running under wine %s\n", wine);
  // The settings are saved before any case touches the proxy. After all cases the library switches
  // off whatever it set, and then the saved settings are written back.
  const std::optional<Proxy> userProxy = queryProxy();  // put back afterwards

  int passed = 0, failed = 0;
  std::vector<std::string> expected;
  for (const Case &c : buildCases(lib)) {
    std::string seen = c.run();
    if (seen.empty()) {
      ++passed;
      // A case with a wine gap that passes still counts as passed, with the gap noted.
      if (wine && c.wineGap)
        std::printf("PASS  %s (although %s)\n", c.name.c_str(), c.wineGap);
      else
        std::printf("PASS  %s\n", c.name.c_str());
    } else if (wine && c.wineGap) {
      expected.push_back(c.name + ": " + c.wineGap);
      std::printf("XFAIL %s: %s [expected: %s]\n", c.name.c_str(), seen.c_str(), c.wineGap);
    } else {
      ++failed;
      std::printf("FAIL  %s: %s\n", c.name.c_str(), seen.c_str());
    }
    // Each line is flushed before the next case, so output reaching a pipe stays complete even if
    // a later case hangs.
    std::fflush(stdout);
  }

  lib.take(lib.setSystemProxy(nullptr));
  if (userProxy) writeProxy(*userProxy);

  if (!expected.empty()) {
    std::printf("%zu expected failures (wine does not implement what they check):\n", expected.size());
    for (const auto &e : expected) std::printf("  %s\n", e.c_str());
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  // The exit code is 1 only on real failures; expected failures do not affect it.
  return failed == 0 ? 0 : 1;
}

int runChild() {
  PROCESS_INFORMATION info{};
  // The leaf gets no pipes. Its id is written, then this process waits until something terminates
  // it.
  if (!spawnLeaf(info)) return 1;
  writeOut(std::to_string(info.dwProcessId) + "\n");
  Sleep(INFINITE);
  return 0;
}

int runClient() {
  // What this process inherited stays here; the child gets only its own pipes.
  SetHandleInformation(GetStdHandle(STD_INPUT_HANDLE), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(GetStdHandle(STD_OUTPUT_HANDLE), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(GetStdHandle(STD_ERROR_HANDLE), HANDLE_FLAG_INHERIT, 0);
  Library lib;
  std::string error;
  Tree tree;
  // A failure is reported on standard output as "error: ...", which the parent rejects because it
  // does not start with a digit.
  if (!load(lib, error) || !startTreeInJob(lib, tree, error)) {
    writeOut("error: " + error + "\n");
    return 1;
  }
  // The leaf id is taken from the open handle instead of being printed again from the child's
  // line.
  writeOut(std::to_string(tree.child.pid) + " " + std::to_string(GetProcessId(tree.leaf.h)) + "\n");
  char c;
  DWORD got = 0;
  // The loop blocks until the input is closed or the read fails.
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got > 0) {
  }
  return 0;  // the job's last handle closes with this process
}

}  // namespace

int main(int argc, char **argv) {
  // A missing or unrecognized first argument runs the cases.
  const std::string mode = argc > 1 ? argv[1] : "";
  // The leaf ends only when something terminates it, for example its job or a case's cleanup.
  if (mode == "--leaf") {
    Sleep(INFINITE);
    return 0;
  }
  if (mode == "--child") return runChild();
  if (mode == "--client") return runClient();
  return runCases();
}
