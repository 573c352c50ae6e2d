#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// Small network chores of the connection.
namespace utils {

inline constexpr int kPortFirst = 13000;
inline constexpr int kPortLast = 14000;
inline constexpr std::chrono::milliseconds kRequestLimit{5000};

// A random port from 13000 to 14000 that a TCP socket could just bind on 127.0.0.1 and that is not
// one of `taken` (the ports already drawn for the same connection: the probe's socket is closed
// again, so a later draw could otherwise return the same port). Gives up (nullopt, with the reason
// in `error`) only when none of many draws could be bound.
std::optional<int> getRandomPort(QString *error = nullptr, const QList<int> &taken = {});

// Asks sing-box's clash API on 127.0.0.1:port to drop its open connections; nothing without a port.
// Never throws; the outcome goes to the debug output.
QCoro::Task<> deleteConnections(std::optional<int> port, std::chrono::milliseconds limit = kRequestLimit);

// Whether a plain GET of `url` (no proxy) answers 204 within the limit.
QCoro::Task<bool> checkConnection(QString url, std::chrono::milliseconds limit = kRequestLimit);

}  // namespace utils
