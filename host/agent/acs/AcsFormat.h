// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Constants of the .acs layout shared by the reader and the writer.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tw::AcsFormat {

inline constexpr std::uint32_t Signature = 0xABCDABC3;
inline constexpr std::uint32_t AcfSignature = 0xABCDABC4;     // the web variant
inline constexpr std::uint32_t Agent15Signature = 0xABCDABC1; // an Agent 1.5 signature
inline constexpr std::array<std::uint8_t, 8> OleSignature{0xD0, 0xCF, 0x11, 0xE0,
                                                          0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr std::size_t HeaderSize = 36;

inline constexpr std::uint16_t VersionMajor = 2;
inline constexpr std::uint16_t VersionMinor = 1;
// Scrambled files carry nonsense versions; real ones are all 2.1.
inline constexpr std::uint16_t VersionMinorLimit = 9;
inline constexpr std::uint16_t AnimationSetMajor = 2;
inline constexpr std::uint16_t AnimationSetMinor = 0;

inline constexpr std::uint32_t VoiceDisabled = 0x10;
inline constexpr std::uint32_t VoiceEnabled = 0x20;
inline constexpr std::uint32_t BalloonDisabled = 0x100;
inline constexpr std::uint32_t BalloonEnabled = 0x200;
inline constexpr std::uint32_t BalloonSizeToText = 0x10000;
inline constexpr std::uint32_t BalloonAutoHideOff = 0x20000;
inline constexpr std::uint32_t BalloonAutoPaceOff = 0x40000;
inline constexpr std::uint32_t StandardAnimationSet = 0x100000;
inline constexpr std::uint32_t KnownFlags =
    VoiceDisabled | VoiceEnabled | BalloonDisabled | BalloonEnabled | BalloonSizeToText |
    BalloonAutoHideOff | BalloonAutoPaceOff | StandardAnimationSet;

// Frames larger than this are refused rather than drawn (real characters stay under 400).
inline constexpr std::uint16_t MaxFrameSide = 4096;

inline constexpr std::size_t MinFrameSize = 10; // a frame with no images, branches or overlays
inline constexpr std::size_t OverlaySize = 14;

} // namespace tw::AcsFormat
