// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the shipped characters must have: the animations the assistant plays by name, the
// standard set and its states, and which animations speak, return and count as gestures.

#include <QStringList>

#include <vector>

namespace tw::shipped {

// Animations the assistant plays by name, spelt as it spells them (names match ignoring case).
inline const QStringList PlayedByAssistant = {
    "Restpose",      "suggest",          "suggestreturn", "RestPose",     "Explain",
    "ExplainReturn", "Suggest",          "SuggestReturn", "Announce",     "Read",
    "ReadContinued", "ReadReturn",       "Write",         "WriteReturn",  "Confused",
    "Think",         "ThinkReturn",      "Pleased",       "GetAttention", "Alert",
    "DoMagic1",      "DoMagic2",         "Sad",           "GlanceLeft",   "GlanceRight",
    "GestureDown",   "GestureDownReturn"};

// The standard animation set.
inline const QStringList StandardSet = {"Acknowledge",
                                        "Alert",
                                        "Announce",
                                        "Blink",
                                        "Confused",
                                        "Congratulate",
                                        "Decline",
                                        "DoMagic1",
                                        "DoMagic2",
                                        "DontRecognize",
                                        "Explain",
                                        "GestureDown",
                                        "GestureLeft",
                                        "GestureRight",
                                        "GestureUp",
                                        "GetAttention",
                                        "GetAttentionContinued",
                                        "GetAttentionReturn",
                                        "Greet",
                                        "Hearing1",
                                        "Hearing2",
                                        "Hide",
                                        "Idle1_1",
                                        "Idle1_2",
                                        "Idle2_1",
                                        "Idle2_2",
                                        "Idle3_1",
                                        "Idle3_2",
                                        "LookDown",
                                        "LookLeft",
                                        "LookRight",
                                        "LookUp",
                                        "MoveDown",
                                        "MoveLeft",
                                        "MoveRight",
                                        "MoveUp",
                                        "Pleased",
                                        "Process",
                                        "Processing",
                                        "Read",
                                        "ReadContinued",
                                        "ReadReturn",
                                        "Reading",
                                        "RestPose",
                                        "Sad",
                                        "Search",
                                        "Searching",
                                        "Show",
                                        "StartListening",
                                        "StopListening",
                                        "Suggest",
                                        "Surprised",
                                        "Think",
                                        "Uncertain",
                                        "Wave",
                                        "Write",
                                        "WriteContinued",
                                        "WriteReturn",
                                        "Writing"};

// Standard animations that speak and must find their way back (a Return or exit branches).
inline const QStringList SpeakingWithReturn = {
    "Alert",         "Announce", "Confused",    "Congratulate", "Decline",
    "DontRecognize", "Explain",  "GestureDown", "GestureLeft",  "GestureRight",
    "GestureUp",     "Greet",    "Pleased",     "Sad",          "StartListening",
    "StopListening", "Suggest",  "Surprised",   "Think",        "Uncertain",
    "Wave"};

// Animations after which the assistant speaks at once, so they must speak in their own pose.
inline const QStringList SpokenAfter = {"RestPose", "Explain",       "Suggest",    "Announce",
                                        "Read",     "ReadContinued", "Write",      "GetAttention",
                                        "Pleased",  "Sad",           "Confused",   "Think",
                                        "Alert",    "DoMagic2",      "GestureDown"};

// Gestures: at least eight frames each.
inline const QStringList Gestures = {
    "Explain",        "Suggest",       "Announce",      "Think",        "Read",      "Write",
    "GetAttention",   "Alert",         "Pleased",       "Sad",          "Surprised", "Confused",
    "Uncertain",      "Decline",       "DontRecognize", "Congratulate", "Greet",     "Wave",
    "GestureUp",      "GestureDown",   "GestureLeft",   "GestureRight", "DoMagic1",  "DoMagic2",
    "StartListening", "StopListening", "Process",       "Search"};

struct RequiredState {
    const char *state;
    QStringList animations;
};
inline const std::vector<RequiredState> RequiredStates = {
    {"Showing", {"Show"}},
    {"Hiding", {"Hide"}},
    {"Speaking", {"RestPose"}},
    {"Listening", {"Alert"}},
    {"Hearing", {"Hearing1", "Hearing2"}},
    {"IdlingLevel1", {"Blink", "Idle1_1", "Idle1_2"}},
    {"IdlingLevel2", {"Blink", "Idle1_1", "Idle1_2", "Idle2_1", "Idle2_2"}},
    {"IdlingLevel3", {"Idle3_1", "Idle3_2"}},
    {"MovingUp", {"MoveUp"}},
    {"MovingDown", {"MoveDown"}},
    {"MovingLeft", {"MoveLeft"}},
    {"MovingRight", {"MoveRight"}},
    {"GesturingUp", {"GestureUp"}},
    {"GesturingDown", {"GestureDown"}},
    {"GesturingLeft", {"GestureLeft"}},
    {"GesturingRight", {"GestureRight"}},
};

} // namespace tw::shipped
