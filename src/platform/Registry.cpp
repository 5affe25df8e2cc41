// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/Registry.h"

#include "src/platform/Settings.h"

#include <QByteArray>
#include <atomic>
#include <mutex>

namespace tw {

namespace {

std::atomic<RegistryApi *> installedApi{nullptr};

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

struct WriteFailures {
    std::mutex mutex;
    SettingsWriteFailureHandler handler;
    QString lastReason;
    bool told = false; // the user knows writes fail; cleared by a write that succeeds
};

WriteFailures &writeFailures() {
    static WriteFailures failures;
    return failures;
}

// Notes a write's outcome and tells the user of the first failure in a row.
bool noteWrite(RegistryApi &api, std::int32_t status, WriteFailureNotice notice) {
    WriteFailures &failures = writeFailures();
    SettingsWriteFailureHandler handler;
    QString reason;
    {
        const std::lock_guard guard(failures.mutex);
        if (status == ERROR_SUCCESS) {
            failures.told = false;
            return true;
        }
        reason = api.failureReason();
        if (reason.isEmpty())
            reason = QStringLiteral("The settings store answered with error %1.").arg(status);
        failures.lastReason = reason;
        if (failures.told)
            return false;
        failures.told = true;
        if (notice == WriteFailureNotice::Once)
            handler = failures.handler;
    }
    if (handler)
        handler(reason);
    return false;
}

} // namespace

std::int32_t RegistryApi::setStringValues(RegistryKey key,
                                          const QList<std::pair<QString, QByteArray>> &values) {
    for (const auto &[name, text] : values)
        if (const std::int32_t status =
                setValue(key, name, REG_SZ, reinterpret_cast<const std::byte *>(text.constData()),
                         static_cast<std::uint32_t>(text.size()));
            status != ERROR_SUCCESS)
            return status;
    return ERROR_SUCCESS;
}

QString registryRootName(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case RegistryRoot::CurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER");
    }
    return {};
}

void setRegistryApi(RegistryApi *api) {
    installedApi.store(api);
}

RegistryApi *registryApi() {
    return installedApi.load();
}

std::optional<QString> ReadSetting(RegistryRoot root, const QString &keyPath,
                                   const QString &valueName) {
    RegistryApi *api = registryApi();
    if (!api)
        return std::nullopt;
    // A failed open leaves key 0, on which the query fails in turn: no separate test needed.
    RegistryKey key = 0;
    api->openKey(root, keyPath, &key);
    std::optional<QString> result = QueryStringValue(key, valueName);
    api->closeKey(key);
    return result;
}

void setSettingsWriteFailureHandler(SettingsWriteFailureHandler handler) {
    WriteFailures &failures = writeFailures();
    const std::lock_guard guard(failures.mutex);
    failures.handler = std::move(handler);
    failures.told = false;
}

QString lastSettingsWriteFailure() {
    WriteFailures &failures = writeFailures();
    const std::lock_guard guard(failures.mutex);
    return failures.lastReason;
}

bool WriteSetting(RegistryRoot root, const QString &keyPath, const QString &valueName,
                  const QString &text) {
    RegistryApi *api = registryApi();
    if (!api)
        return false;
    // The stored length is the text's own, no terminator; in UTF-8 that is its byte count.
    const QByteArray bytes = text.toUtf8();
    RegistryKey key = 0;
    std::int32_t status = api->createKey(root, keyPath, &key);
    if (status == ERROR_SUCCESS)
        status = api->setValue(key, valueName, REG_SZ,
                               reinterpret_cast<const std::byte *>(bytes.constData()),
                               static_cast<std::uint32_t>(bytes.size()));
    api->closeKey(key);
    return noteWrite(*api, status, WriteFailureNotice::Once);
}

std::optional<QString> QueryStringValue(RegistryKey openKey, const QString &valueName) {
    RegistryApi *api = registryApi();
    if (!api)
        return std::nullopt;
    std::uint32_t type = REG_NONE;
    std::uint32_t size = 0;
    if (api->queryValue(openKey, valueName, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    // The buffer keeps the size of the first answer: if the value shrank in between, the rest
    // stays spaces; if it grew, the second call fails.
    QByteArray buffer(static_cast<qsizetype>(size), ' ');
    std::uint32_t got = size;
    if (api->queryValue(openKey, valueName, &type, reinterpret_cast<std::byte *>(buffer.data()),
                        &got) != ERROR_SUCCESS)
        return std::nullopt;
    return CutAtNul(QString::fromUtf8(buffer.constData(), buffer.size()));
}

QString CutAtNul(const QString &text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

std::optional<QString> readSetting(std::string_view valueName) {
    return ReadSetting(HKEY_CURRENT_USER, fromView(SettingsKeyPath), fromView(valueName));
}

bool writeSetting(std::string_view valueName, const QString &text) {
    return WriteSetting(HKEY_CURRENT_USER, fromView(SettingsKeyPath), fromView(valueName), text);
}

bool writeSettings(std::initializer_list<std::pair<std::string_view, QString>> values,
                   WriteFailureNotice notice) {
    RegistryApi *api = registryApi();
    if (!api)
        return false;
    QList<std::pair<QString, QByteArray>> texts;
    for (const auto &[name, text] : values)
        texts.append({fromView(name), text.toUtf8()});
    RegistryKey key = 0;
    std::int32_t status = api->createKey(HKEY_CURRENT_USER, fromView(SettingsKeyPath), &key);
    if (status == ERROR_SUCCESS)
        status = api->setStringValues(key, texts);
    api->closeKey(key);
    return noteWrite(*api, status, notice);
}

bool settingsKeyExists() {
    RegistryApi *api = registryApi();
    if (!api)
        return false;
    RegistryKey key = 0;
    const bool exists =
        api->openKey(HKEY_CURRENT_USER, fromView(SettingsKeyPath), &key) == ERROR_SUCCESS;
    api->closeKey(key);
    return exists;
}

int readCheckBox(std::string_view valueName) {
    const QString text = readSetting(valueName).value_or(QString());
    if (text == QLatin1String("1"))
        return 1;
    if (text == QLatin1String("2"))
        return 2;
    return 0;
}

int readNumber(std::string_view valueName) {
    bool ok = false;
    const int number = readSetting(valueName).value_or(QString()).toInt(&ok);
    return ok ? number : 0;
}

} // namespace tw
