// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings store's values, declared once: each value's name under the settings key, what
// kind of text it holds and which control or cell of the system it mirrors. Nothing else in the
// program spells a value name; use the constants in tw::Setting.

#include <array>
#include <string_view>
#include <vector>

namespace tw {

// Where the settings live: HKEY_CURRENT_USER under this key path.
inline constexpr std::string_view SettingsKeyPath = "Software\\Farrowby\\Tumblewick";

enum class SettingKind {
    Path,     // a full file path
    Text,     // free text
    CheckBox, // a check box's state as decimal text: "0", "1" (or "2", the third state)
    Flag,     // "0" or "1", mirrored by no control
    Number,   // decimal text, minus sign where negative
};

struct SettingDefinition {
    std::string_view name; // value name under the settings key
    SettingKind kind;
    std::string_view mirrors; // object name of the control or hidden cell it mirrors, or empty
};

namespace Setting {
inline constexpr std::string_view Pth1Agent = "Pth1Agent";
inline constexpr std::string_view Pth2Agent = "Pth2Agent";
inline constexpr std::string_view BoxUsrName = "BoxUsrName";
inline constexpr std::string_view BoxStart = "BoxStart";
inline constexpr std::string_view ChkNoIntro = "ChkNoIntro";
inline constexpr std::string_view ShowSettings = "ShowSettings";
inline constexpr std::string_view ChkTips = "ChkTips";
inline constexpr std::string_view ChkHideWhenIdle = "ChkHideWhenIdle";
inline constexpr std::string_view ChkSmall = "ChkSmall";
inline constexpr std::string_view ChkSavePosition = "ChkSavePosition";
inline constexpr std::string_view ChkBalloon = "ChkBalloon";
inline constexpr std::string_view ShowInMsgBox = "ShowInMsgBox";
inline constexpr std::string_view CopyToClipBoard = "CopyToClipBoard";
inline constexpr std::string_view NewUser = "NewUser";
inline constexpr std::string_view AgentATop = "AgentATop";
inline constexpr std::string_view AgentALeft = "AgentALeft";
inline constexpr std::string_view AgentBTop = "AgentBTop";
inline constexpr std::string_view AgentBLeft = "AgentBLeft";
// Not one of the system's original values: the product web site shown by the wizard, the
// character error dialog and the about window, kept as a setting so it can be changed.
inline constexpr std::string_view WebSite = "WebSite";
} // namespace Setting

inline constexpr std::string_view DefaultWebSite = "https://tumblewick.farrowby.org/";

inline constexpr std::array<SettingDefinition, 19> SettingDefinitions{{
    {Setting::Pth1Agent, SettingKind::Path, "AA"},
    {Setting::Pth2Agent, SettingKind::Path, "AB"},
    {Setting::BoxUsrName, SettingKind::Text, "BoxUsrName"},
    {Setting::BoxStart, SettingKind::Text, "BoxStart"},
    {Setting::ChkNoIntro, SettingKind::CheckBox, "ChkIntro"},
    {Setting::ShowSettings, SettingKind::CheckBox, "ChkSettingsatstart"},
    {Setting::ChkTips, SettingKind::CheckBox, "ChkTips"},
    {Setting::ChkHideWhenIdle, SettingKind::CheckBox, "chkHideWhenIdle"},
    {Setting::ChkSmall, SettingKind::CheckBox, "ChkSmall"},
    {Setting::ChkSavePosition, SettingKind::CheckBox, "ChkSavePosition"},
    {Setting::ChkBalloon, SettingKind::CheckBox, "ChkBalloon"},
    {Setting::ShowInMsgBox, SettingKind::CheckBox, "ShowInMsgBox"},
    {Setting::CopyToClipBoard, SettingKind::CheckBox, "CopyToClipBoard"},
    {Setting::NewUser, SettingKind::Flag, ""},
    {Setting::AgentATop, SettingKind::Number, ""},
    {Setting::AgentALeft, SettingKind::Number, ""},
    {Setting::AgentBTop, SettingKind::Number, ""},
    {Setting::AgentBLeft, SettingKind::Number, ""},
    {Setting::WebSite, SettingKind::Text, ""},
}};

// The values of one kind that mirror a control or cell, in the table's order: what reading the
// settings in, saving them and comparing them all walk.
inline std::vector<SettingDefinition> mirroredSettings(SettingKind kind) {
    std::vector<SettingDefinition> definitions;
    for (const SettingDefinition &d : SettingDefinitions)
        if (d.kind == kind && !d.mirrors.empty())
            definitions.push_back(d);
    return definitions;
}

// The definition of the value of that name, or nullptr when there is none.
constexpr const SettingDefinition *settingNamed(std::string_view name) {
    for (const auto &d : SettingDefinitions)
        if (d.name == name)
            return &d;
    return nullptr;
}

// The value that mirrors a control or cell, or nullptr when none does.
constexpr const SettingDefinition *settingMirroring(std::string_view objectName) {
    for (const auto &d : SettingDefinitions)
        if (d.mirrors == objectName)
            return &d;
    return nullptr;
}

} // namespace tw
