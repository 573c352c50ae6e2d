/* Kelmo VPN native helper library: the system work the client cannot do portably.
 * One C ABI on every OS. Texts cross as NUL-terminated UTF-8; every text the library returns is
 * allocated by it and must be released with FreeString. */
#ifndef KELMOVPN_H
#define KELMOVPN_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(KELMOVPN_BUILDING)
#    define KELMOVPN_API __declspec(dllexport)
#  else
#    define KELMOVPN_API __declspec(dllimport)
#  endif
#else
#  define KELMOVPN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Points the current user's system proxy at 127.0.0.1:*port and answers "success", or an error
 * text. A null pointer switches off a proxy this library set (the answer is then meaningless). */
KELMOVPN_API char *SetSystemProxy(const int32_t *port);
/* Switches off a system proxy left by an earlier run of this library; a proxy the user configured
 * since is left alone. */
KELMOVPN_API void CleanProxy(void);
/* Ends every process given to AssignToJobObject, and forgets them. */
KELMOVPN_API void StopSingBox(void);
/* Makes the process end with the job (StopSingBox, or the client's own death). A text containing
 * "Error" is a failure. The job outlives no client: on Windows the job object ends its processes when
 * the client's handle closes, however the client ends; on Linux the library records them beside
 * itself, and its first call in the next process ends those whose client died, as long as each pid
 * still names the process that was recorded. */
KELMOVPN_API char *AssignToJobObject(int32_t pid);
/* Firewall rule for sing-box / xray: add for the program at the given full path; check answers
 * "true" or "false" (or an error text); delete removes one instance. */
KELMOVPN_API char *AddFirewallRule(const char *programPath);
KELMOVPN_API char *AddXrayFirewallRule(const char *programPath);
KELMOVPN_API char *CheckFirewallRule(void);
KELMOVPN_API char *CheckXrayFirewallRule(void);
KELMOVPN_API char *DeleteFirewallRule(void);
KELMOVPN_API char *DeleteXrayFirewallRule(void);
/* Removes the autostart entry that older versions created; the entry of the client's own setting
 * (which starts it with --autostart) stays. */
KELMOVPN_API void DeleteAutorun(void);
/* Empty sing-box's log (sing-box.log beside the library) and the library's own log. */
KELMOVPN_API void TruncateSingLog(void);
KELMOVPN_API void TruncateDllLog(void);
/* Releases a text returned by this library. */
KELMOVPN_API void FreeString(char *text);

#ifdef __cplusplus
}
#endif

#endif
