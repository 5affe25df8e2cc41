// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings module: every persistent setting is a string value under the settings key
// (HKEY_CURRENT_USER\Software\Farrowby\Tumblewick, see Settings.h). Each read and each write
// opens the key, handles its one value and closes the key again, so there is no cache and
// another program may change a value between two reads. A read that fails gives the empty result
// (std::nullopt, which is not the same as an empty text). A write that fails leaves the store
// unchanged; callers may go on as if nothing happened, but the user is told why once (see
// setSettingsWriteFailureHandler), so settings are never lost silently.

#include "src/platform/RegistryApi.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

namespace tw {

// Where the agent control registered its help folder (read by SetCharacterFolder through its
// unnamed default value). The folder ends with a path separator; "Chars" beside it holds the
// characters.
inline constexpr std::string_view AgentHelpFolderKeyPath =
    "TypeLib\\{A7B93C73-7B81-11D0-AC5F-00C04FD97575}\\2.0\\HELPDIR";

// A value's text, or std::nullopt for the empty result: a missing key or value, or a value
// that is not a plain string (expandable strings and numbers read as missing).
std::optional<QString> ReadSetting(RegistryRoot root, const QString &keyPath,
                                   const QString &valueName);

// Who tells the user about a write that failed.
enum class WriteFailureNotice {
    Once,   // the installed handler, the first time after the last write that succeeded
    Caller, // the caller itself, with lastSettingsWriteFailure(); counts as told
};

// Called with the store's reason when a write fails and the user has not been told since the
// last write that succeeded. The composition root installs one that shows a message.
using SettingsWriteFailureHandler = std::function<void(const QString &reason)>;
void setSettingsWriteFailureHandler(SettingsWriteFailureHandler handler);

// The reason of the last write that failed.
QString lastSettingsWriteFailure();

// Stores text as a plain string value, creating the key and any missing key above it. Gives
// whether it was stored.
bool WriteSetting(RegistryRoot root, const QString &keyPath, const QString &valueName,
                  const QString &text);

// The plain string value valueName of an open key, cut at its first NUL, or std::nullopt.
std::optional<QString> QueryStringValue(RegistryKey openKey, const QString &valueName);

// The text before its first NUL character, or all of it when it has none.
QString CutAtNul(const QString &text);

// The settings key's values, named by the constants of tw::Setting.
std::optional<QString> readSetting(std::string_view valueName);
bool writeSetting(std::string_view valueName, const QString &text);
// Several values in one write: where the store can, all of them land or none (a crash half-way
// leaves no half-written answers).
bool writeSettings(std::initializer_list<std::pair<std::string_view, QString>> values,
                   WriteFailureNotice notice = WriteFailureNotice::Once);

// Whether the settings key exists at all; a fresh installation has none yet.
bool settingsKeyExists();

// A check box's stored state: "1" checked, "2" the third state; anything else, missing or
// empty included, is unchecked (0).
int readCheckBox(std::string_view valueName);

// A stored decimal number; missing, empty or not a whole decimal number gives 0.
int readNumber(std::string_view valueName);

} // namespace tw
