# The core's test programs for Windows, run under wine by scripts/windows_core_tests.sh: one program
# per folder of tests/ (kelmo_<folder>_tests.exe, as on Linux), made of the test files that need no
# Linux-only peer, plus the Windows side of the units that have one (tests/windows/<folder>/).
# They land in core_tests/ of the build, where the runner looks for them.
find_package(GTest REQUIRED)

set(kelmo_tests_dir ${PROJECT_SOURCE_DIR}/tests)

# The helpers these tests use; the loopback peers (HTTPS with a test CA, sshd, the fake core) are
# Linux processes and stay out.
add_library(kelmo_win_test_support STATIC ${kelmo_tests_dir}/support/debug_capture.cpp)
target_include_directories(kelmo_win_test_support PUBLIC ${kelmo_tests_dir})
target_link_libraries(kelmo_win_test_support PUBLIC kelmo_core Qt6::Test GTest::gtest GTest::gmock)
target_compile_definitions(kelmo_win_test_support PUBLIC KELMO_BINARY_DIR="${CMAKE_BINARY_DIR}")

# Left out, each for its reason:
#   base/http_request      the HTTPS peer (cpp-httplib, OpenSSL, a test CA) runs only on Linux
#   base/autostart         the desktop entry; Windows writes the Run key: windows/base/autostart_run_key_test
#   base/tun_rights        file capabilities (CAP_NET_ADMIN), Linux only
#   keys/vpn_key_new, keys/vpn_keys_provider   the HTTPS peer
#   engine/connection_provider, core_process, fake_core, get_config, net_adapters, xray_api,
#     firewall_rules       the fake core and the native library's Linux side
#   app/app_state          the HTTPS peer
#   app/kelmovpn_process   runs the Linux program
#   app/single_instance    the Unix socket's folder and owner; Windows has a named pipe:
#                          windows/app/single_instance_pipe_test
set(kelmo_win_tests_base
  base/fuzzy_ratio base/fuzzy_search base/json_scan base/log_tail base/log base/lower_case
  base/matching_blocks base/pattern_masks base/preferences base/preferences_text base/settings
  base/utf8_decode base/wakeup base/program_paths base/module_loader)
set(kelmo_win_tests_keys
  keys/strict_base64 keys/vless_location_new keys/vless_static_new keys/vpn_key_list_reader)
set(kelmo_win_tests_engine
  engine/compact_json engine/connection_utils engine/fallback_controller engine/location_sort)
set(kelmo_win_tests_app
  app/launch_request app/locale_custom)

foreach(folder IN ITEMS base keys engine app)
  set(sources ${kelmo_tests_dir}/support/test_main.cpp)
  foreach(test IN LISTS kelmo_win_tests_${folder})
    list(APPEND sources ${kelmo_tests_dir}/${test}_test.cpp)
  endforeach()
  file(GLOB windows_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  set(target kelmo_${folder}_tests)
  add_executable(${target} ${sources} ${windows_sources})
  target_link_libraries(${target} PRIVATE kelmo_win_test_support)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/core_tests)
  # Without optimisation: the cross-compiler takes a fraction of the time, and the tests run fast enough.
  target_compile_options(${target} PRIVATE -O0)
endforeach()

# The cores' control module needs gRPC, which the Windows SDK does not have yet.
if(NOT TARGET kelmo_xray_control)
  target_compile_definitions(kelmo_base_tests PRIVATE KELMO_WITHOUT_XRAY_CONTROL)
endif()
