#include "app/locale_custom.h"
#include "base/settings.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Every key, in the order the Russian table lists them.
const QStringList kKeyOrder = {
    u"langCode"_s, u"tabVPN"_s, u"tabAbout"_s, u"withoutKeyDescription"_s, u"enterKey"_s, u"buyNewKey"_s,
    u"settingLanguage"_s, u"emailUs"_s, u"supportChat"_s, u"telegramChannel"_s, u"telegramBot"_s,
    u"controlPanel"_s, u"privacy"_s, u"termsOfUse"_s, u"addKey"_s, u"keyTitle"_s, u"keyNameTV"_s, u"key"_s,
    u"pasteKey"_s, u"save"_s, u"delete"_s, u"keySettings"_s, u"deleteKey?"_s, u"notBeUndone"_s,
    u"yesDelete"_s, u"noDelete"_s, u"disconnectBeforeChange"_s, u"connect"_s, u"reconnect"_s,
    u"disconnect"_s, u"notDisconnect"_s, u"faq"_s, u"aboutText"_s, u"alreadyExistKeyName"_s,
    u"connectMode"_s, u"connectProxyMode"_s, u"connectVpnMode"_s, u"warning"_s, u"alienKeyDescr"_s,
    u"riskDataButton"_s, u"buyKey"_s, u"useonlyfTV"_s, u"alienKeyDescrTV"_s, u"forceStrictModeDescr"_s,
    u"wait"_s, u"cancelConnection"_s, u"advancedMode"_s, u"error"_s, u"autorun"_s, u"on"_s, u"off"_s,
    u"addingKey"_s, u"qrAddingKeyDescr"_s, u"newQrConnectError"_s, u"setQrConnectError"_s, u"scanError"_s,
    u"shareKey"_s, u"shareKeyDescr"_s, u"byPing"_s, u"alphabetically"_s, u"changeConnectedKeyDescr"_s,
    u"newVersion"_s, u"newVersionDescrWin"_s, u"newVersionDescrWinIsMS"_s, u"newVersionDescrAndroid"_s,
    u"newVersionDescrAndTVtitle"_s, u"newVersionDescrAndTV"_s, u"newVersionDescrAndroidIsPM"_s,
    u"download"_s, u"fromSite"_s, u"fromMicrosoftStore"_s, u"updateLocations"_s, u"status402"_s,
    u"renew"_s, u"status400"_s, u"update"_s, u"updateTV"_s, u"updateNowTV"_s, u"status425"_s,
    u"checkConnection"_s, u"subscriptionRenewal"_s, u"subscriptionRenewalDescr1"_s, u"toWebsite"_s,
    u"inBot"_s, u"subscriptionRenewalDescr2"_s, u"subscriptionRenewalDescrTV"_s, u"batteryOptimization"_s,
    u"batteryOptimizationDescr"_s, u"disableOptimizationBtn"_s, u"leaveItAsItIs"_s, u"state"_s,
    u"tryAgain"_s, u"disabled"_s, u"enabled"_s, u"disable"_s, u"goToSettings"_s,
    u"enableOptimizationDescr"_s, u"notGetOptimizationStatus"_s, u"updateVPNClient"_s, u"loading"_s,
    u"cancel"_s, u"myVpnKey"_s, u"enterKeyName"_s, u"hiddingDns"_s, u"masking(sni)"_s,
    u"trafficMaskingDescr"_s, u"change"_s, u"mask"_s, u"updateMasks"_s, u"notUpdateAccessKey"_s,
    u"notUpdateKeyTVtitle"_s, u"notUpdateKeyTV"_s, u"continue"_s, u"base64KeyDescr"_s, u"autoSniDescr"_s,
    u"autoselectMask"_s, u"nowChecking"_s, u"autoSniError"_s, u"postNotificationsPermissionRationale"_s,
    u"PostNotificationsPermissionRequirement"_s, u"locationDialogWithoutConnection"_s,
    u"outlineIsNotSupported"_s, u"notChangeSniDialogWithConnection"_s, u"disconnected"_s, u"settings"_s,
    u"refreshQR"_s, u"scanWithPhoneTV"_s, u"enterKeyTV"_s, u"methodQR"_s, u"enterYourKeyTV"_s,
    u"scanToAuthTV"_s, u"scanToAuthDescr"_s, u"useSmartTV"_s, u"qrCodeCreationFailed"_s,
    u"connectionError"_s, u"requestError"_s, u"close"_s, u"obtainKeyFailed"_s,
    u"incorrectResponseFormat"_s, u"contactSupport"_s, u"invalidKey"_s, u"incorrectServiceStateDescr"_s,
    u"refreshKeyWithConnectDescr"_s, u"connecting"_s, u"reconnecting"_s, u"disconnecting"_s,
    u"connectTV"_s, u"disconnectTV"_s, u"locationTV"_s, u"locationAutoTV"_s, u"maskedTV"_s,
    u"refreshKeyTV"_s, u"removeKeyTV"_s, u"addKeyTV"_s, u"methodAuthTV"_s, u"noTV"_s, u"deleteYesTV"_s,
    u"deleteAskTV"_s, u"deleteNoticeTV"_s, u"paste"_s, u"enterEmailTV"_s, u"pasteButTV"_s, u"howSortTV"_s,
    u"alphabetic"_s, u"ping"_s, u"all"_s, u"filterAll"_s, u"receiveBeta"_s, u"notReceiveBeta"_s,
    u"betaTesting"_s, u"betaVersionNotificationWindows"_s, u"betaVersionReturn"_s, u"return"_s,
    u"betaVersionReturnAndroidApkVersion"_s, u"betaTestAndroidGPVersionDescr"_s,
    u"betaTestGPVersionTVtitle"_s, u"betaTestGPVersionDescrTV"_s, u"betaVersionReturnTVtitle"_s,
    u"betaVersionReturnTV"_s, u"betaReturnAndroidApkVersionTVtitle"_s, u"betaReturnAndroidApkVersionTV"_s,
    u"isForbiddenVersionDescr"_s, u"information"_s, u"serversNotAvailable"_s, u"tgAuthFailed"_s,
    u"authFailed"_s, u"noSubscription"_s, u"noSubscriptionTitle"_s, u"noSubscriptionText"_s,
    u"enterCodeTV"_s, u"checkYourInbox"_s, u"changeEmail"_s, u"resendCode"_s, u"invalidEmail"_s,
    u"invalidCodeTitle"_s, u"invalidCodeText"_s, u"codeExpiredTitle"_s, u"codeExpiredText"_s,
    u"authErrorTryLater"_s, u"userNotFoundTitle"_s, u"userNotFoundText"_s, u"rateLimitTitle"_s,
    u"rateLimitText"_s, u"authErrorRetry"_s, u"checkInternetConnection"_s, u"somethingWentWrong"_s,
    u"keyAlreadyAddedTitle"_s, u"keyAlreadyAddedText"_s,
    // this client's own
    u"vpnModeNeedsCapability"_s, u"systemProxyNotSet"_s, u"autorunFailed"_s,
    u"trayConnectKey"_s, u"trayDisconnectKey"_s, u"trayNoKeys"_s, u"trayKeys"_s, u"trayOpen"_s, u"trayConnected"_s,
    u"diagnostics"_s, u"diagnosticsCopy"_s, u"diagnosticsOpenFolder"_s, u"diagnosticsReading"_s,
    u"diagnosticsLogMissing"_s, u"diagnosticsLogUnreadable"_s, u"diagnosticsLastLines"_s, u"diagnosticsShowLogs"_s,
    u"a11ySettings"_s, u"a11yAddKey"_s, u"a11yQrCode"_s, u"a11yBusy"_s, u"a11ySort"_s, u"a11ySearch"_s,
    u"a11yLocations"_s, u"a11yKeyName"_s, u"a11yAccessKey"_s, u"a11yFieldFrame"_s, u"a11yKeyStatus"_s,
    u"a11yKeyEmpty"_s, u"a11yKeyChecking"_s, u"a11yKeyValid"_s, u"a11yKeyInvalid"_s, u"a11yRefreshKey"_s,
    u"a11yLocationOfKey"_s, u"a11yKeySettings"_s, u"a11yMaskingHelp"_s, u"a11yConnectionOnline"_s,
    u"a11yConnectionOffline"_s, u"a11yPing"_s, u"a11yPingNoAnswer"_s, u"a11yPingMeasuring"_s, u"a11yAutoLocation"_s,
    u"a11yLogs"_s, u"qrPictureNone"_s, u"qrPictureSeveral"_s, u"qrPictureTooLarge"_s, u"qrPictureUnreadable"_s,
    u"keyTooLong"_s,
};

struct DocumentedText {
  QString key;
  QString english;
  QString russian;
};

// The texts the screens show, exactly as they must read.
const QList<DocumentedText> kDocumentedTexts = {
    {u"tabVPN"_s,
     u"VPN"_s,
     u"VPN"_s},
    {u"tabAbout"_s,
     u"about"_s,
     u"о нас"_s},
    {u"withoutKeyDescription"_s,
     u"This VPN made by kelmo for all kelmo fans and great people."_s,
     u"Откройте доступ ко всему интернету и наслаждайтесь свободой в сети на полную!"_s},
    {u"enterKey"_s,
     u"enter kelmo VPN key"_s,
     u"ввести ключ"_s},
    {u"buyNewKey"_s,
     u"buy a new key"_s,
     u"купить новый ключ"_s},
    {u"settingLanguage"_s,
     u"Language"_s,
     u"Язык"_s},
    {u"supportChat"_s,
     u"Support chat"_s,
     u"Поддержка"_s},
    {u"telegramChannel"_s,
     u"Telegram channel\nwith news"_s,
     u"Telegram канал\nс новостями"_s},
    {u"telegramBot"_s,
     u"Telegram Bot"_s,
     u"Telegram Бот"_s},
    {u"controlPanel"_s,
     u"Control Panel"_s,
     u"Кабинет"_s},
    {u"privacy"_s,
     u"Privacy"_s,
     u"Политика\nконфиденциальности"_s},
    {u"termsOfUse"_s,
     u"Terms of use"_s,
     u"Условия\nпользования"_s},
    {u"keyTitle"_s,
     u"key title"_s,
     u"название ключа"_s},
    {u"key"_s,
     u"key"_s,
     u"ключ"_s},
    {u"pasteKey"_s,
     u"Paste access key in this field:"_s,
     u"Вставьте ключ доступа в это поле:"_s},
    {u"save"_s,
     u"save"_s,
     u"сохранить"_s},
    {u"delete"_s,
     u"delete"_s,
     u"удалить"_s},
    {u"deleteKey?"_s,
     u"Delete this key?"_s,
     u"Удалить этот ключ?"_s},
    {u"notBeUndone"_s,
     u"This action cannot be undone"_s,
     u"Это действие нельзя отменить"_s},
    {u"yesDelete"_s,
     u"Yes, delete"_s,
     u"Да, удалить"_s},
    {u"noDelete"_s,
     u"No, save it"_s,
     u"Нет, пусть будет"_s},
    {u"connect"_s,
     u"connect"_s,
     u"подключиться"_s},
    {u"disconnect"_s,
     u"disconnect"_s,
     u"отключиться"_s},
    {u"notDisconnect"_s,
     u"not disconnect"_s,
     u"не отключаться"_s},
    {u"faq"_s,
     u"FAQ"_s,
     u"Часто задаваемые вопросы"_s},
    {u"connectMode"_s,
     u"Connect mode"_s,
     u"Режим подключения"_s},
    {u"connectProxyMode"_s,
     u"System proxy"_s,
     u"Системный прокси"_s},
    {u"connectVpnMode"_s,
     u"VPN"_s,
     u"VPN"_s},
    {u"warning"_s,
     u"Warning"_s,
     u"Внимание"_s},
    {u"alienKeyDescr"_s,
     u"An unauthorized key has been entered that does not belong to Kelmo VPN. Using it may compromise the security of your data.\n\nWe are not responsible for any consequences associated with the use of third-party keys. This may lead to log leaks, traffic interception, data breaches, and exposure to third parties.\n\nUse only official keys from Kelmo VPN."_s,
     u"Введён сторонний ключ, который не принадлежит Kelmo VPN. Его использование может поставить под угрозу безопасность ваших данных.\n\nМы не несем ответственности за последствия, связанные с применением сторонних ключей. Возможны утечка логов, перехват трафика, компрометация конфиденциальности и передача данных третьим лицам.\n\nИспользуйте только официальные ключи от Kelmo VPN."_s},
    {u"riskDataButton"_s,
     u"Risk losing your data"_s,
     u"Рискнуть своими данными"_s},
    {u"buyKey"_s,
     u"Buy a key"_s,
     u"Купить ключ"_s},
    {u"error"_s,
     u"Error"_s,
     u"Ошибка"_s},
    {u"addingKey"_s,
     u"Adding a key"_s,
     u"Добавление ключа"_s},
    {u"qrAddingKeyDescr"_s,
     u"Open the Kelmo VPN app on the device where the key is already available and scan the QR code below. Keep this screen open until the transfer is complete."_s,
     u"Откройте приложение Kelmo VPN на устройстве, где ключ уже есть, и отсканируйте QR-код ниже. Этот экран должен оставаться открытым до завершения переноса."_s},
    {u"newQrConnectError"_s,
     u"An error occurred while adding the key. Please try again."_s,
     u"При добавлении ключа произошла ошибка. Пожалуйста, повторите попытку."_s},
    {u"byPing"_s,
     u"by ping"_s,
     u"по пингу"_s},
    {u"alphabetically"_s,
     u"alphabetically"_s,
     u"по алфавиту"_s},
    {u"changeConnectedKeyDescr"_s,
     u"You cannot change or delete a connected key."_s,
     u"Нельзя изменять или удалять подключенный ключ."_s},
    {u"update"_s,
     u"update"_s,
     u"обновить"_s},
    {u"updateVPNClient"_s,
     u"Update the VPN client"_s,
     u"Обновить VPN клиент"_s},
    {u"loading"_s,
     u"loading"_s,
     u"загрузка"_s},
    {u"cancel"_s,
     u"Cancel"_s,
     u"Отменить"_s},
    {u"myVpnKey"_s,
     u"My VPN key"_s,
     u"Мой VPN ключ"_s},
    {u"enterKeyName"_s,
     u"Enter a key name (any one):"_s,
     u"Введите название ключа (любое):"_s},
    {u"masking(sni)"_s,
     u"Traffic masking"_s,
     u"Маскировка трафика"_s},
    {u"trafficMaskingDescr"_s,
     u"The feature hides VPN traffic by making it look like normal website traffic, so your provider can’t see where the connection is really going."_s,
     u"Функция маскирует VPN-трафик под обычный сайт, чтобы провайдер не видел реальное назначение соединения."_s},
    {u"mask"_s,
     u"Masked"_s,
     u"Маска"_s},
    {u"notUpdateAccessKey"_s,
     u"Couldn't update access key.\n\nClick \"disconnect\" from the server and try again."_s,
     u"Не удалось обновить ключ доступа.\n\nНажмите \"отключиться\" от сервера и попробуйте еще раз."_s},
    {u"continue"_s,
     u"Continue"_s,
     u"Продолжить"_s},
    {u"base64KeyDescr"_s,
     u"If this key was issued by our technical support, click \"Continue\".\n\nIf a third-party key is entered that is not associated with Kelmo VPN, we are not responsible for the consequences: logs may leak, traffic interception, privacy compromise and data transfer to third parties."_s,
     u"Если этот ключ выдан нашей техподдержкой — нажмите «Продолжить».\n\nЕсли же введён сторонний ключ, не связанный с Kelmo VPN, мы не несем ответственности за последствия: возможны утечка логов, перехват трафика, компрометация конфиденциальности и передача данных третьим лицам."_s},
    {u"locationDialogWithoutConnection"_s,
     u"To view the locations, click \"Connect\""_s,
     u"Чтобы посмотреть локации, нажмите \"Подключиться\""_s},
    {u"disconnected"_s,
     u"disconnected"_s,
     u"отключен"_s},
    {u"close"_s,
     u"Close"_s,
     u"Закрыть"_s},
    {u"invalidKey"_s,
     u"Invalid key"_s,
     u"Недействительный ключ"_s},
    {u"connecting"_s,
     u"Connecting..."_s,
     u"Подключаемся..."_s},
    {u"reconnecting"_s,
     u"Reconnecting..."_s,
     u"Переключаемся..."_s},
    {u"disconnecting"_s,
     u"Disconnecting..."_s,
     u"Отключаемся..."_s},
    {u"receiveBeta"_s,
     u"Receive"_s,
     u"Получать"_s},
    {u"notReceiveBeta"_s,
     u"Not receive"_s,
     u"Не получать"_s},
    {u"betaTesting"_s,
     u"Beta-testing"_s,
     u"Beta-тестирование"_s},
    {u"betaVersionReturn"_s,
     u"You have the beta version installed!\n\nIf you want to return to the stable version, please click the \"Return\"."_s,
     u"У вас установлена beta-версия!\n\nЕсли вы хотите вернуться к стабильной версии - нажмите, пожалуйста, кнопку \"Вернуться\"."_s},
    {u"return"_s,
     u"Return"_s,
     u"Вернуться"_s},
    {u"isForbiddenVersionDescr"_s,
     u"Your current version has critical vulnerabilities and cannot be used anymore.\n\nPlease upgrade to the new stable version."_s,
     u"Ваша текущая версия имеет критические уязвимости и пользоваться ей более нельзя.\n\nОбновитесь, пожалуйста, до новой стабильной версии."_s},
    {u"serversNotAvailable"_s,
     u"Servers are not available"_s,
     u"Серверы недоступны"_s},
};

const QString kHandle = u"@kelmo_support_bot"_s;

TEST(LocaleCustomTest, BothTablesHoldEveryKeyInTheirOrder) {
  ASSERT_EQ(kKeyOrder.size(), LocaleCustom::kKeyCount);
  LocaleCustom locale(kHandle);
  ASSERT_EQ(locale.locales().size(), 2);
  const LocaleTable &russian = locale.locales().at(0);
  const LocaleTable &english = locale.locales().at(1);

  EXPECT_EQ(russian.keys(), kKeyOrder);
  QStringList englishOrder = kKeyOrder;
  englishOrder.swapItemsAt(englishOrder.indexOf(u"telegramChannel"_s), englishOrder.indexOf(u"telegramBot"_s));
  EXPECT_EQ(english.keys(), englishOrder);

  EXPECT_EQ(russian.value(u"langCode"_s), u"ru"_s);
  EXPECT_EQ(english.value(u"langCode"_s), u"en"_s);
  // Our own texts fill every key the screens do not look up, in both languages.
  for (const QString &key : kKeyOrder) {
    EXPECT_FALSE(russian.value(key).trimmed().isEmpty()) << key.toStdString();
    EXPECT_FALSE(english.value(key).trimmed().isEmpty()) << key.toStdString();
  }
}

TEST(LocaleCustomTest, DocumentedTextsReadExactly) {
  LocaleCustom locale(kHandle);
  const LocaleTable &russian = locale.locales().at(0);
  const LocaleTable &english = locale.locales().at(1);
  for (const DocumentedText &row : kDocumentedTexts) {
    EXPECT_EQ(english.value(row.key), row.english) << row.key.toStdString();
    EXPECT_EQ(russian.value(row.key), row.russian) << row.key.toStdString();
  }
}

TEST(LocaleCustomTest, BetaNoticeEndsWithTheSupportBotHandleFromTheSettings) {
  const Settings settings = Settings::builtIn();
  const QString handle = LocaleCustom::supportBotHandle(settings.defaultLinks.value(u"support_link"_s));
  ASSERT_TRUE(handle.startsWith(u'@'));
  LocaleCustom locale(handle);

  const QString english = locale.locales().at(1).value(u"betaVersionNotificationWindows"_s);
  EXPECT_TRUE(english.startsWith(u"You have subscribed to beta testing and now you are offered the beta version.\n\n"_s));
  EXPECT_TRUE(english.endsWith(u"please send information about them to our technical support team - "_s + handle));
  const QString russian = locale.locales().at(0).value(u"betaVersionNotificationWindows"_s);
  EXPECT_TRUE(russian.startsWith(u"Вы подписаны на beta-тестирование и сейчас вам предлагается именно beta-версия.\n\n"_s));
  EXPECT_TRUE(russian.endsWith(u"информацию о них в нашу службу технической поддержки - "_s + handle));
}

TEST(LocaleCustomTest, SupportBotHandleIsTheLinksLastPathSegment) {
  const struct {
    QString link;
    QString handle;
  } cases[] = {
      {u"https://t.kelmo.invalid/kelmo_support_bot"_s, u"@kelmo_support_bot"_s},
      {u"https://t.kelmo.invalid/kelmo_support_bot/"_s, u"@kelmo_support_bot"_s},
      {u"https://t.kelmo.invalid/a/helper?start=1"_s, u"@helper"_s},
      {u"https://t.kelmo.invalid/@helper"_s, u"@helper"_s},
      {u"https://t.kelmo.invalid"_s, QString()},
      {QString(), QString()},
  };
  for (const auto &c : cases) EXPECT_EQ(LocaleCustom::supportBotHandle(c.link), c.handle) << c.link.toStdString();
}

TEST(LocaleCustomTest, StartsInRussianAndSwitchesOnlyToItsOwnTables) {
  LocaleCustom locale(kHandle);
  EXPECT_EQ(locale.currentLocale(), locale.locales().at(0));
  EXPECT_EQ(locale.text(u"connect"_s), u"подключиться"_s);

  locale.changeLocale(locale.locales().at(1));
  EXPECT_EQ(locale.text(u"connect"_s), u"connect"_s);

  // A table that is neither of the two leaves the language alone.
  locale.changeLocale(LocaleTable({u"connect"_s, u"verbinden"_s}));
  EXPECT_EQ(locale.text(u"connect"_s), u"connect"_s);
  locale.changeLocale(LocaleTable());
  EXPECT_EQ(locale.currentLocale(), locale.locales().at(1));

  // An equal table counts as the one it equals.
  locale.changeLocale(LocaleCustom::russianTable(kHandle));
  EXPECT_EQ(locale.text(u"connect"_s), u"подключиться"_s);
}

TEST(LocaleCustomTest, MissingKeyGivesTheEmptyText) {
  LocaleCustom locale(kHandle);
  for (const LocaleTable &table : locale.locales()) {
    locale.changeLocale(table);
    EXPECT_EQ(locale.text(u"noSuchKey"_s), QString());
    EXPECT_EQ(locale.text(QString()), QString());
    EXPECT_EQ(locale.text(u"Connect"_s), QString());  // keys are case-sensitive
  }
}

TEST(LocaleCustomTest, LocaleNames) {
  LocaleCustom locale(kHandle);
  // The English table with one text altered.
  QStringList altered;
  for (const QString &key : locale.locales().at(1).keys())
    altered << key << (key == u"connect"_s ? u"Connect"_s : locale.locales().at(1).value(key));
  const LocaleTable changed(altered);
  const struct {
    LocaleTable table;
    QString name;
  } cases[] = {
      {locale.locales().at(0), u"Русский"_s},
      {locale.locales().at(1), u"English"_s},
      {LocaleCustom::russianTable(kHandle), u"Русский"_s},
      {LocaleCustom::englishTable(u"@other"_s), QString()},  // another beta notice: another table
      {changed, QString()},
      {LocaleTable(), QString()},
  };
  for (const auto &c : cases) EXPECT_EQ(locale.localeName(c.table), c.name) << c.name.toStdString();
}

TEST(LocaleCustomTest, Capitalize) {
  const struct {
    QString text;
    QString expected;
  } cases[] = {
      {QString(), QString()},
      {u"update"_s, u"Update"_s},
      {u"обновить"_s, u"Обновить"_s},
      {u"VPN"_s, u"Vpn"_s},
      {u"ЗАГРУЗКА"_s, u"Загрузка"_s},
      {u"x"_s, u"X"_s},
      {u"1st"_s, u"1st"_s},
      // Deseret letters lie outside the basic plane: one character, two UTF-16 units.
      {u"\U00010428\U00010400"_s, u"\U00010400\U00010428"_s},
  };
  for (const auto &c : cases) EXPECT_EQ(capitalize(c.text), c.expected) << c.text.toStdString();
}

}  // namespace
