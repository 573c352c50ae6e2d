// parse-link and extract: links and pasted keys read exactly as the client reads them.
#include "cli_command.h"

#include "base/settings.h"
#include "backend/allowed_domains_refresher.h"
#include "backend/api.h"
#include "keys/vless_static_new.h"
#include "keys/vpn_key_new.h"

#include <QFile>
#include <QLoggingCategory>

#include <cstdio>
#include <optional>

namespace {

QString g_lastKeyLine;
QtMessageHandler g_previousHandler = nullptr;

// The parsers' debug lines are the diagnostics of these commands: they go to standard error as
// they come (they never carry a user id), and the last one names the reason for a dropped link.
// Only that one is kept: a large subscription writes two lines per link.
void keyLineHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (context.category && qstrcmp(context.category, "kelmo.keys") == 0) {
    g_lastKeyLine = message;
    writeError(message);
    return;
  }
  if (g_previousHandler) g_previousHandler(type, context, message);
}

QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// Runs after the configured rules: these lines are the commands' own output.
void enableKeyLines(QLoggingCategory *category) {
  if (g_previousFilter) g_previousFilter(category);
  if (qstrcmp(category->categoryName(), "kelmo.keys") == 0) category->setEnabled(QtDebugMsg, true);
}

struct KeyLines {
  KeyLines() {
    g_lastKeyLine.clear();
    g_previousFilter = QLoggingCategory::installFilter(enableKeyLines);
    g_previousHandler = qInstallMessageHandler(keyLineHandler);
  }
  ~KeyLines() {
    qInstallMessageHandler(g_previousHandler);
    QLoggingCategory::installFilter(g_previousFilter);
  }
};

void writeJsonLine(const Json &json) {
  consoleWrite(QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace)) + '\n');
}

int parseLink(const QStringList &arguments) {
  if (arguments.size() != 1) {
    writeError(QStringLiteral("usage: kelmovpn-cli parse-link LINK"));
    return 2;
  }
  KeyLines lines;
  const auto entry = VlessStaticNew::fromStaticLink(arguments.front());
  if (entry) {
    writeJsonLine(entry->toJson());
    return 0;
  }
  QString reason = g_lastKeyLine;
  if (reason.isEmpty() || reason.startsWith(QLatin1String("staticLink: ")) || reason.startsWith(QLatin1String("test params: "))) {
    reason = QStringLiteral("no \"type\" parameter, or type xhttp without \"mode\" or \"path\"");
  }
  writeError(QStringLiteral("parse-link: the link was dropped: ") + reason);
  return 1;
}

// The text to extract from: the argument itself, a file (@FILE) or standard input (-). Line
// breaks at the end of a file or of standard input are the shell's, not the key's.
std::optional<QString> extractInput(const QString &argument) {
  QByteArray bytes;
  if (argument == QLatin1String("-")) {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return std::nullopt;
    bytes = in.readAll();
  } else if (argument.startsWith(QLatin1Char('@'))) {
    QFile file(argument.sliced(1));
    if (!file.open(QIODevice::ReadOnly)) {
      writeError(QStringLiteral("extract: cannot read %1: %2").arg(file.fileName(), file.errorString()));
      return std::nullopt;
    }
    bytes = file.readAll();
  } else {
    return argument;
  }
  while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
  return QString::fromUtf8(bytes);
}

int extract(const QStringList &arguments) {
  if (arguments.size() != 1) {
    writeError(QStringLiteral("usage: kelmovpn-cli extract TEXT|@FILE|-"));
    return 2;
  }
  std::optional<QString> text = extractInput(arguments.front());
  if (!text) return 1;
  const Settings settings = Settings::load();
  KeyLines lines;
  // As at start-up: the service's domain list decides which links go through the mirror hosts.
  QCoro::waitFor(AllowedDomainsRefresher::_getAllowedDomains(settings.apiBaseUrls, settings.listAccessCode,
                                                    Api::Timing{}.domainTry));
  // Handed over, so that a large body is let go of as soon as it is decoded.
  const auto key = QCoro::waitFor(VpnKeyNew::extractFrom(std::move(*text), VpnKeyNew::ExtractOptions::from(settings)));
  if (!key) {
    writeError(QStringLiteral("extract: no key could be made from the text"));
    return 1;
  }
  // Written as text entry by entry and handed on in pieces: neither the document tree of a large
  // subscription nor its whole text is ever held.
  key->writeJsonText([](std::string_view piece) { consoleWrite(QByteArray::fromRawData(piece.data(), qsizetype(piece.size()))); });
  consoleWrite(QByteArrayLiteral("\n"));
  return 0;
}

}  // namespace

QList<CliCommand> keyCommands() {
  return {
      {QStringLiteral("parse-link"), QStringLiteral("LINK"),
       QStringLiteral("prints the stored form of the server entry of a vless:// link as one line of JSON; a link the "
                      "client would drop exits with 1 and its reason on standard error"),
       &parseLink},
      {QStringLiteral("extract"), QStringLiteral("TEXT|@FILE|-"),
       QStringLiteral("prints the stored form of the key the client makes of TEXT, of the contents of FILE or of "
                      "standard input (line breaks at their end left out) as one line of JSON, or exits with 1; "
                      "subscription links are downloaded as the client does, with the settings of KELMO_SETTINGS"),
       &extract},
  };
}
