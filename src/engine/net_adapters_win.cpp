#include "engine/net_adapters.h"

namespace {

// The scripts are passed to PowerShell as its single argument; the quotes inside belong to them.
const QString kDeleteScript = QStringLiteral(
    "foreach ($dev in (Get-PnpDevice | Where-Object { $_.Name -match \"sing-tun Tunnel\" -and $_.Status -eq "
    "\"Unknown\" })) { Start-Process pnputil -ArgumentList \"/remove-device\", \"$($dev.InstanceId)\" "
    "-NoNewWindow -Wait}");
const QString kCountScript = QStringLiteral(
    "(Get-PnpDevice | Where-Object { $_.Name -match \"sing-tun Tunnel\" -and $_.Status -eq \"Unknown\"}).Count");

}  // namespace

NetAdapters::Options NetAdapters::systemOptions() {
  Options options;
  options.count = {QStringLiteral("PowerShell.exe"), {kCountScript}};
  options.readCount = &NetAdapters::readDecimalCount;
  options.remove = {QStringLiteral("PowerShell.exe"), {kDeleteScript}};
  return options;
}
