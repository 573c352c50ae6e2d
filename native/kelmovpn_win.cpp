// Windows side of the native helper library.
//
// System proxy: WinINet per-connection options of the current user (LAN settings). The port this
// library set is remembered under HKCU\Software\KelmoVPN, so a later run switches the proxy off only
// while it still holds exactly that value; a proxy the user chose since is left alone.
// Job: one Job Object with kill-on-job-close. Processes started by a member join it too, and the
// handle lives only in this process, so the cores end when StopSingBox runs or the client dies.
// Firewall: inbound allow rules per program through INetFwPolicy2.
// Files (sing-box's log, the library's own log) live beside the library, i.e. in lib_win\.

#include "kelmovpn.h"

#include <windows.h>
#include <wininet.h>

// initguid.h turns the DEFINE_GUIDs of netfw.h into definitions, so no import library is needed
// for the firewall's CLSIDs and IIDs. It must come first, hence its own block.
#include <initguid.h>

#include <netfw.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <optional>
#include <string>

namespace {

constexpr const wchar_t *kStateKey = L"Software\\KelmoVPN";
constexpr const wchar_t *kProxyPortValue = L"SystemProxyPort";
constexpr const wchar_t *kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Names older versions may have used for their autostart value.
constexpr const wchar_t *kRunValues[] = {L"KelmoVPN", L"Kelmo VPN"};
constexpr const wchar_t *kLogFile = L"kelmovpn_native.log";
constexpr const wchar_t *kSingLogFile = L"sing-box.log";
constexpr const wchar_t *kSingBoxRule = L"Kelmo VPN sing-box";
constexpr const wchar_t *kXrayRule = L"Kelmo VPN xray";
constexpr const wchar_t *kRuleGroup = L"Kelmo VPN";
// Private and loopback destinations never go through the local proxy.
constexpr const wchar_t *kProxyBypass =
    L"localhost;127.*;10.*;172.16.*;172.17.*;172.18.*;172.19.*;172.20.*;172.21.*;172.22.*;"
    L"172.23.*;172.24.*;172.25.*;172.26.*;172.27.*;172.28.*;172.29.*;172.30.*;172.31.*;"
    L"192.168.*;169.254.*;<local>";
constexpr DWORD kStopWaitMs = 5000;

std::mutex g_mutex;
HANDLE g_job = nullptr;

char *dupText(const std::string &text) {
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::string toUtf8(const std::wstring &text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// nullopt for text that is not valid UTF-8.
std::optional<std::wstring> fromUtf8(const char *text) {
  if (!text || !*text) return std::wstring();
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out.data(), size);
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

std::string hex(unsigned long value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08lX", value);
  return buffer;
}

// The folder this library was loaded from.
std::wstring libraryDir() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&libraryDir), &self))
    return L".";
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L".";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // long path: try again with more room
  }
  auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

std::wstring besideLibrary(const wchar_t *name) { return libraryDir() + L"\\" + name; }

void writeLog(const std::string &line) {
  HANDLE file = CreateFileW(besideLibrary(kLogFile).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  std::string text = stamp + line + "\r\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// Empties an existing file even while its writer keeps it open (a writer that shares write access,
// as sing-box does); a missing file is already empty.
void truncateFile(const std::wstring &path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      writeLog("Truncate " + toUtf8(path) + " failed: error " + std::to_string(error));
    return;
  }
  CloseHandle(file);
}

// --- system proxy -------------------------------------------------------------------------------

struct ProxySettings {
  DWORD flags = PROXY_TYPE_DIRECT;
  std::wstring server;
  std::wstring bypass;
};

std::wstring ourServer(int port) {
  const std::wstring address = L"127.0.0.1:" + std::to_wstring(port);
  return L"http=" + address + L";https=" + address;
}

std::optional<ProxySettings> readProxy() {
  INTERNET_PER_CONN_OPTIONW options[3] = {};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  INTERNET_PER_CONN_OPTION_LISTW list = {};
  list.dwSize = sizeof list;
  list.pszConnection = nullptr;  // the LAN settings
  list.dwOptionCount = 3;
  list.pOptions = options;
  DWORD size = sizeof list;
  if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) return std::nullopt;
  ProxySettings settings;
  settings.flags = options[0].Value.dwValue;
  if (options[1].Value.pszValue) {
    settings.server = options[1].Value.pszValue;
    GlobalFree(options[1].Value.pszValue);
  }
  if (options[2].Value.pszValue) {
    settings.bypass = options[2].Value.pszValue;
    GlobalFree(options[2].Value.pszValue);
  }
  return settings;
}

// Tells running programs that the settings changed. Best-effort: the setting itself is already
// stored, so a refusal is only logged.
void announceProxyChange(const char *caller) {
  if (!InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0))
    writeLog(std::string(caller) + ": settings-changed notification failed: error " + std::to_string(GetLastError()));
  if (!InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0))
    writeLog(std::string(caller) + ": refresh notification failed: error " + std::to_string(GetLastError()));
}

// Writes the flags and, when given, the server and bypass list. Answers the WinINet error or 0.
DWORD writeProxy(DWORD flags, const std::wstring *server, const std::wstring *bypass) {
  INTERNET_PER_CONN_OPTIONW options[3] = {};
  DWORD count = 0;
  options[count].dwOption = INTERNET_PER_CONN_FLAGS;
  options[count++].Value.dwValue = flags;
  if (server) {
    options[count].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[count++].Value.pszValue = const_cast<LPWSTR>(server->c_str());
  }
  if (bypass) {
    options[count].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[count++].Value.pszValue = const_cast<LPWSTR>(bypass->c_str());
  }
  INTERNET_PER_CONN_OPTION_LISTW list = {};
  list.dwSize = sizeof list;
  list.pszConnection = nullptr;
  list.dwOptionCount = count;
  list.pOptions = options;
  if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list)) {
    DWORD error = GetLastError();
    return error ? error : ERROR_GEN_FAILURE;
  }
  return 0;
}

// What a server list means for http and https. The list is either one "host:port" for every
// protocol or "scheme=host:port" entries separated by ';' or spaces. Comparing meanings rather than
// text keeps our proxy recognisable when something rewrites the list in its other form.
struct EffectiveProxies {
  std::wstring http;
  std::wstring https;
  bool others = false;  // entries for other protocols
};

EffectiveProxies effectiveProxies(const std::wstring &list) {
  EffectiveProxies result;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(L"; ", start);
    if (end == std::wstring::npos) end = list.size();
    const std::wstring entry = list.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const size_t equals = entry.find(L'=');
    if (equals == std::wstring::npos) {
      result.http = result.https = entry;
      continue;
    }
    std::wstring scheme = entry.substr(0, equals);
    for (wchar_t &c : scheme) c = static_cast<wchar_t>(std::towlower(c));
    if (scheme == L"http")
      result.http = entry.substr(equals + 1);
    else if (scheme == L"https")
      result.https = entry.substr(equals + 1);
    else
      result.others = true;
  }
  return result;
}

bool proxyIsOurs(int port) {
  std::optional<ProxySettings> current = readProxy();
  if (!current || !(current->flags & PROXY_TYPE_PROXY)) return false;
  const std::wstring address = L"127.0.0.1:" + std::to_wstring(port);
  const EffectiveProxies proxies = effectiveProxies(current->server);
  return proxies.http == address && proxies.https == address && !proxies.others;
}

std::optional<int> rememberedProxyPort() {
  DWORD port = 0;
  DWORD size = sizeof port;
  if (RegGetValueW(HKEY_CURRENT_USER, kStateKey, kProxyPortValue, RRF_RT_REG_DWORD, nullptr, &port, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<int>(port);
}

void rememberProxyPort(std::optional<int> port) {
  if (!port) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kStateKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, kProxyPortValue);
      RegCloseKey(key);
    }
    return;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kStateKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    writeLog("SetSystemProxy: cannot open the state key");
    return;
  }
  DWORD value = static_cast<DWORD>(*port);
  if (RegSetValueExW(key, kProxyPortValue, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) !=
      ERROR_SUCCESS)
    writeLog("SetSystemProxy: cannot remember the proxy port");
  RegCloseKey(key);
}

// Switches the proxy off when it still holds the value this library set; forgets that value.
void clearOurProxy(const char *caller) {
  std::optional<int> port = rememberedProxyPort();
  if (!port) return;
  if (proxyIsOurs(*port)) {
    if (DWORD error = writeProxy(PROXY_TYPE_DIRECT, nullptr, nullptr)) {
      writeLog(std::string(caller) + ": switching the proxy off failed: error " + std::to_string(error));
      return;  // keep the record, so a later call can still switch it off
    }
    announceProxyChange(caller);
  }
  rememberProxyPort(std::nullopt);
}

std::string setProxy(int port) {
  if (port <= 0 || port > 65535) return "Error: invalid proxy port " + std::to_string(port);
  // Remember first: should a step fail half-way, the next clean-up still finds what we touched.
  rememberProxyPort(port);
  const std::wstring server = ourServer(port);
  const std::wstring bypass = kProxyBypass;
  if (DWORD error = writeProxy(PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, &server, &bypass)) {
    writeLog("SetSystemProxy: setting the proxy failed: error " + std::to_string(error));
    return "Error setting system proxy: error " + std::to_string(error);
  }
  announceProxyChange("SetSystemProxy");
  if (!proxyIsOurs(port)) {
    writeLog("SetSystemProxy: the settings did not keep the proxy");
    return "Error setting system proxy: the settings did not keep the value";
  }
  return "success";
}

// --- job ----------------------------------------------------------------------------------------

HANDLE job(std::string &error) {
  if (g_job) return g_job;
  HANDLE created = CreateJobObjectW(nullptr, nullptr);  // not inheritable: only this process holds it
  if (!created) {
    error = "Error creating job object: error " + std::to_string(GetLastError());
    return nullptr;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    error = "Error configuring job object: error " + std::to_string(GetLastError());
    CloseHandle(created);
    return nullptr;
  }
  g_job = created;
  return g_job;
}

std::string assign(int32_t pid) {
  if (pid <= 0) return "Error assigning process to job: no process " + std::to_string(pid);
  HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               static_cast<DWORD>(pid));
  if (!process)
    return "Error assigning process to job: cannot open process " + std::to_string(pid) + ": error " +
           std::to_string(GetLastError());
  std::string result = "success";
  DWORD exitCode = 0;
  std::string error;
  if (!GetExitCodeProcess(process, &exitCode) || exitCode != STILL_ACTIVE) {
    result = "Error assigning process to job: process " + std::to_string(pid) + " has ended";
  } else if (HANDLE j = job(error); !j) {
    result = error;
  } else if (!AssignProcessToJobObject(j, process)) {
    result = "Error assigning process to job: error " + std::to_string(GetLastError());
  }
  CloseHandle(process);
  return result;
}

DWORD activeProcesses(HANDLE j) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
  if (!QueryInformationJobObject(j, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr)) return 0;
  return info.ActiveProcesses;
}

// Ends every process of the job and waits (bounded) until they are gone, so a reconnect that
// follows finds the cores' ports free.
void stopJob() {
  if (!g_job) return;
  if (!TerminateJobObject(g_job, 1)) {
    writeLog("StopSingBox: terminating the job failed: error " + std::to_string(GetLastError()));
    return;
  }
  const ULONGLONG deadline = GetTickCount64() + kStopWaitMs;
  while (activeProcesses(g_job) > 0) {
    if (GetTickCount64() >= deadline) {
      writeLog("StopSingBox: processes still running after termination");
      return;
    }
    Sleep(5);
  }
}

// --- firewall -----------------------------------------------------------------------------------

template <class T>
struct ComRef {
  T *p = nullptr;
  ComRef() = default;
  ComRef(const ComRef &) = delete;
  ComRef &operator=(const ComRef &) = delete;
  ~ComRef() {
    if (p) p->Release();
  }
  T **put() { return &p; }
  T *operator->() const { return p; }
};

struct Bstr {
  BSTR b;
  explicit Bstr(const wchar_t *text) : b(SysAllocString(text)) {}
  Bstr(const Bstr &) = delete;
  Bstr &operator=(const Bstr &) = delete;
  ~Bstr() { SysFreeString(b); }
};

// COM for the duration of one call. A thread already in another apartment (RPC_E_CHANGED_MODE)
// can use COM as it is and must not be uninitialised by us.
struct ComScope {
  HRESULT hr;
  ComScope() : hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ComScope(const ComScope &) = delete;
  ComScope &operator=(const ComScope &) = delete;
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  bool usable() const { return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE; }
};

HRESULT openRules(ComRef<INetFwRules> &rules, std::string &step) {
  ComRef<INetFwPolicy2> policy;
  HRESULT hr = CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2,
                                reinterpret_cast<void **>(policy.put()));
  if (FAILED(hr)) {
    step = "creating the firewall policy";
    return hr;
  }
  hr = policy->get_Rules(rules.put());
  if (FAILED(hr)) step = "reading the firewall rules";
  return hr;
}

// S_OK when a rule of that name exists, S_FALSE when none does, an error otherwise.
HRESULT findRule(INetFwRules *rules, const wchar_t *name) {
  ComRef<INetFwRule> rule;
  Bstr bname(name);
  HRESULT hr = rules->Item(bname.b, rule.put());
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_FALSE;
  return FAILED(hr) ? hr : S_OK;
}

std::string hrError(const char *what, const std::string &step, HRESULT hr) {
  return std::string("Error ") + what + ": " + step + " failed (" + hex(static_cast<unsigned long>(hr)) + ")";
}

bool isAbsoluteWindowsPath(const std::wstring &path) {
  const bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  const bool unc = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
  return drive || unc;
}

std::string addRule(const wchar_t *name, const char *programPath) {
  const char *what = "adding firewall rule";
  std::optional<std::wstring> path = fromUtf8(programPath);
  if (!path) return "Error adding firewall rule: the program path is not valid UTF-8";
  if (!isAbsoluteWindowsPath(*path)) return "Error adding firewall rule: the program path must be absolute";
  ComScope com;
  if (!com.usable()) return hrError(what, "starting COM", com.hr);
  ComRef<INetFwRules> rules;
  std::string step;
  if (HRESULT hr = openRules(rules, step); FAILED(hr)) return hrError(what, step, hr);
  ComRef<INetFwRule> rule;
  HRESULT hr = CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwRule,
                                reinterpret_cast<void **>(rule.put()));
  if (FAILED(hr)) return hrError(what, "creating the rule", hr);
  Bstr bname(name), bpath(path->c_str()), bgroup(kRuleGroup),
      bdescription(L"Lets the Kelmo VPN core accept connections.");
  struct Step {
    const char *label;
    HRESULT hr;
  };
  const Step steps[] = {
      {"setting the rule name", rule->put_Name(bname.b)},
      {"setting the description", rule->put_Description(bdescription.b)},
      {"setting the program", rule->put_ApplicationName(bpath.b)},
      {"setting the group", rule->put_Grouping(bgroup.b)},
      {"setting the direction", rule->put_Direction(NET_FW_RULE_DIR_IN)},
      {"setting the action", rule->put_Action(NET_FW_ACTION_ALLOW)},
      {"setting the profiles", rule->put_Profiles(NET_FW_PROFILE2_ALL)},
      {"enabling the rule", rule->put_Enabled(VARIANT_TRUE)},
  };
  for (const Step &s : steps)
    if (FAILED(s.hr)) return hrError(what, s.label, s.hr);
  hr = rules->Add(rule.p);
  if (FAILED(hr)) return hrError(what, "adding the rule", hr);
  // Only a rule that can be found again counts as added.
  hr = findRule(rules.p, name);
  if (hr == S_FALSE) return "Error adding firewall rule: the rule did not appear";
  if (FAILED(hr)) return hrError(what, "reading the rule back", hr);
  return "success";
}

std::string checkRule(const wchar_t *name) {
  const char *what = "checking firewall rule";
  ComScope com;
  if (!com.usable()) return hrError(what, "starting COM", com.hr);
  ComRef<INetFwRules> rules;
  std::string step;
  if (HRESULT hr = openRules(rules, step); FAILED(hr)) return hrError(what, step, hr);
  HRESULT hr = findRule(rules.p, name);
  if (FAILED(hr)) return hrError(what, "looking the rule up", hr);
  return hr == S_OK ? "true" : "false";
}

// Removes one rule of that name (Remove takes one instance per call).
std::string deleteRule(const wchar_t *name) {
  const char *what = "deleting firewall rule";
  ComScope com;
  if (!com.usable()) return hrError(what, "starting COM", com.hr);
  ComRef<INetFwRules> rules;
  std::string step;
  if (HRESULT hr = openRules(rules, step); FAILED(hr)) return hrError(what, step, hr);
  HRESULT hr = findRule(rules.p, name);
  if (FAILED(hr)) return hrError(what, "looking the rule up", hr);
  if (hr == S_FALSE) return "Error deleting firewall rule: no such rule";
  Bstr bname(name);
  hr = rules->Remove(bname.b);
  if (FAILED(hr)) return hrError(what, "removing the rule", hr);
  return "success";
}

void deleteAutorun() {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
  if (status != ERROR_SUCCESS) {
    if (status != ERROR_FILE_NOT_FOUND)
      writeLog("DeleteAutorun: cannot open the Run key: error " + std::to_string(status));
    return;
  }
  for (const wchar_t *value : kRunValues) {
    status = RegDeleteValueW(key, value);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
      writeLog("DeleteAutorun: removing " + toUtf8(value) + " failed: error " + std::to_string(status));
  }
  RegCloseKey(key);
}

}  // namespace

extern "C" {

char *SetSystemProxy(const int32_t *port) {
  std::lock_guard lock(g_mutex);
  if (!port) {
    clearOurProxy("SetSystemProxy");
    return dupText("success");
  }
  return dupText(setProxy(*port));
}

void CleanProxy(void) {
  std::lock_guard lock(g_mutex);
  clearOurProxy("CleanProxy");
}

void StopSingBox(void) {
  std::lock_guard lock(g_mutex);
  stopJob();
}

char *AssignToJobObject(int32_t pid) {
  std::lock_guard lock(g_mutex);
  return dupText(assign(pid));
}

char *AddFirewallRule(const char *programPath) {
  std::lock_guard lock(g_mutex);
  return dupText(addRule(kSingBoxRule, programPath));
}

char *AddXrayFirewallRule(const char *programPath) {
  std::lock_guard lock(g_mutex);
  return dupText(addRule(kXrayRule, programPath));
}

char *CheckFirewallRule(void) {
  std::lock_guard lock(g_mutex);
  return dupText(checkRule(kSingBoxRule));
}

char *CheckXrayFirewallRule(void) {
  std::lock_guard lock(g_mutex);
  return dupText(checkRule(kXrayRule));
}

char *DeleteFirewallRule(void) {
  std::lock_guard lock(g_mutex);
  return dupText(deleteRule(kSingBoxRule));
}

char *DeleteXrayFirewallRule(void) {
  std::lock_guard lock(g_mutex);
  return dupText(deleteRule(kXrayRule));
}

void DeleteAutorun(void) {
  std::lock_guard lock(g_mutex);
  deleteAutorun();
}

void TruncateSingLog(void) {
  std::lock_guard lock(g_mutex);
  truncateFile(besideLibrary(kSingLogFile));
}

void TruncateDllLog(void) {
  std::lock_guard lock(g_mutex);
  truncateFile(besideLibrary(kLogFile));
}

void FreeString(char *text) { std::free(text); }

}  // extern "C"
