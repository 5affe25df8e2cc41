// SPDX-License-Identifier: GPL-3.0-or-later
#include "CharacterSource.h"

#include "host/agent/acs/AcsFile.h"
#include "host/agent/acs/AcsRegion.h"
#include "host/agent/acs/AcsSound.h"
#include "host/agent/acs/AcsText.h"
#include "src/platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace tw {

namespace {

constexpr int SourceFormat = 1;

// The states the platform defines, in their display spelling; files store them upper-case.
constexpr std::array<const char *, 16> StandardStates{
    "Showing",   "Hiding",     "Speaking",    "IdlingLevel1",  "IdlingLevel2",  "IdlingLevel3",
    "Listening", "Hearing",    "GesturingUp", "GesturingDown", "GesturingLeft", "GesturingRight",
    "MovingUp",  "MovingDown", "MovingLeft",  "MovingRight"};

std::string toStd(const QString &s) {
    return s.toStdString();
}
QString fromStd(const std::string &s) {
    return QString::fromStdString(s);
}

[[noreturn]] void refuse(const QString &where, const QString &problem) {
    throw Failure(FailureNumber::General, toStd(where + QStringLiteral(": ") + problem));
}

QString colorName(const AcsColor &c) {
    return QStringLiteral("#%1%2%3")
        .arg(c.r, 2, 16, QLatin1Char('0'))
        .arg(c.g, 2, 16, QLatin1Char('0'))
        .arg(c.b, 2, 16, QLatin1Char('0'));
}

// Reads the description with the field's path in every message ("animations[2].frames[0]").
class Reader {
public:
    Reader(QString folder, QString file) : m_folder(std::move(folder)), m_file(std::move(file)) {}

    QString where(const QString &path) const {
        return path.isEmpty() ? m_file : m_file + QStringLiteral(" ") + path;
    }
    [[noreturn]] void fail(const QString &path, const QString &problem) const {
        refuse(where(path), problem);
    }

    QJsonValue field(const QJsonObject &o, const QString &path, const char *key,
                     bool required) const {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() && required)
            fail(path, QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
        return v;
    }

    qint64 integer(const QJsonObject &o, const QString &path, const char *key, qint64 min,
                   qint64 max, std::optional<qint64> fallback = std::nullopt) const {
        const QJsonValue v = field(o, path, key, !fallback.has_value());
        if (v.isUndefined())
            return *fallback;
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!v.isDouble() || d != double(qint64(d)))
            fail(path, QStringLiteral("\"%1\" must be a whole number").arg(QLatin1String(key)));
        if (qint64(d) < min || qint64(d) > max)
            fail(path, QStringLiteral("\"%1\" is %2, outside %3..%4")
                           .arg(QLatin1String(key))
                           .arg(qint64(d))
                           .arg(min)
                           .arg(max));
        return qint64(d);
    }

    QString text(const QJsonObject &o, const QString &path, const char *key,
                 std::optional<QString> fallback = std::nullopt) const {
        const QJsonValue v = field(o, path, key, !fallback.has_value());
        if (v.isUndefined())
            return *fallback;
        if (!v.isString())
            fail(path, QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
        return v.toString();
    }

    bool flag(const QJsonObject &o, const QString &path, const char *key, bool fallback) const {
        const QJsonValue v = field(o, path, key, false);
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            fail(path, QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
        return v.toBool();
    }

    QJsonArray array(const QJsonObject &o, const QString &path, const char *key,
                     bool required) const {
        const QJsonValue v = field(o, path, key, required);
        if (v.isUndefined())
            return {};
        if (!v.isArray())
            fail(path, QStringLiteral("\"%1\" must be a list").arg(QLatin1String(key)));
        return v.toArray();
    }

    QJsonObject object(const QJsonValue &v, const QString &path) const {
        if (!v.isObject())
            fail(path, QStringLiteral("must be an object"));
        return v.toObject();
    }

    AcsGuid guid(const QJsonObject &o, const QString &path, const char *key) const {
        const auto g = AcsGuid::fromString(toStd(text(o, path, key)));
        if (!g)
            fail(path, QStringLiteral("\"%1\" is not a GUID").arg(QLatin1String(key)));
        return *g;
    }

    AcsColor color(const QString &name, const QString &path) const {
        bool ok = name.size() == 7 && name.startsWith(QLatin1Char('#'));
        const uint value = ok ? name.mid(1).toUInt(&ok, 16) : 0;
        if (!ok)
            fail(path, QStringLiteral("\"%1\" is not a colour like \"#rrggbb\"").arg(name));
        return {std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)};
    }

    QString path(const QString &relative) const { return QDir(m_folder).filePath(relative); }

private:
    QString m_folder;
    QString m_file;
};

AcsImage readImage(const Reader &reader, const QString &where, const QString &file,
                   const AcsCharacterInfo &info,
                   const std::unordered_map<quint32, std::uint8_t> &indexOfColor) {
    QImage image(reader.path(file));
    if (image.isNull())
        refuse(where, QStringLiteral("cannot read the image %1").arg(file));
    if (image.width() > 0xFFFF || image.height() > 0xFFFF)
        refuse(where, QStringLiteral("%1 is too large").arg(file));
    AcsImage out;
    out.width = static_cast<std::uint16_t>(image.width());
    out.height = static_cast<std::uint16_t>(image.height());
    out.pixels.reserve(std::size_t(image.width()) * std::size_t(image.height()));
    const bool indexed = image.format() == QImage::Format_Indexed8 ||
                         image.format() == QImage::Format_Mono ||
                         image.format() == QImage::Format_MonoLSB;
    if (indexed) {
        // The indices are the character's; the PNG's own colour table is ignored.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                out.pixels.push_back(static_cast<std::uint8_t>(image.pixelIndex(x, y)));
        return out;
    }
    image.convertTo(QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar *p = row + 4 * x;
            if (p[3] == 0) {
                out.pixels.push_back(info.transparentIndex);
                continue;
            }
            const quint32 rgb = (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | p[2];
            const auto found = indexOfColor.find(rgb);
            if (found == indexOfColor.end())
                refuse(where, QStringLiteral("%1 has the colour %2 at %3,%4, which is not in the "
                                             "palette (apart from the transparent index)")
                                  .arg(file, colorName({p[0], p[1], p[2]}))
                                  .arg(x)
                                  .arg(y));
            out.pixels.push_back(found->second);
        }
    }
    return out;
}

QByteArray readFile(const QString &where, const QString &path, const QString &name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(where, QStringLiteral("cannot read %1: %2").arg(name, file.errorString()));
    return file.readAll();
}

// The rounded-down centre of the image's opaque bounding box, as character files store it.
std::pair<std::uint16_t, std::uint16_t> mouthCentre(const AcsImage &image,
                                                    std::uint8_t transparent) {
    if (!image.present)
        return {0, 0};
    const AcsRect b =
        AcsRegion::fromPixels(image.width, image.height, image.pixels, transparent).bound;
    return {std::uint16_t((b.left + b.right) / 2), std::uint16_t((b.top + b.bottom) / 2)};
}

} // namespace

AcsCharacter CharacterSource::read(const QString &folder, QStringList *warnings) {
    const QString jsonPath = QDir(folder).filePath(QStringLiteral("character.json"));
    const Reader r(folder, jsonPath);
    QFile jsonFile(jsonPath);
    if (!jsonFile.open(QIODevice::ReadOnly))
        r.fail({}, QStringLiteral("cannot be read: %1").arg(jsonFile.errorString()));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(jsonFile.readAll(), &parseError);
    if (doc.isNull())
        r.fail({}, QStringLiteral("is not valid JSON: %1 at byte %2")
                       .arg(parseError.errorString())
                       .arg(parseError.offset));
    if (!doc.isObject())
        r.fail({}, QStringLiteral("must hold a JSON object"));
    const QJsonObject root = doc.object();
    if (r.integer(root, {}, "format", SourceFormat, SourceFormat, SourceFormat) != SourceFormat)
        r.fail({}, QStringLiteral("has an unknown format"));

    AcsCharacter c;
    AcsCharacterInfo &info = c.info;
    info.guid = r.guid(root, {}, "guid");
    info.width = std::uint16_t(r.integer(root, {}, "width", 1, 4096));
    info.height = std::uint16_t(r.integer(root, {}, "height", 1, 4096));
    info.transparentIndex = std::uint8_t(r.integer(root, {}, "transparentIndex", 0, 255));
    info.standardAnimationSet = r.flag(root, {}, "standardAnimationSet", false);

    const QJsonArray palette = r.array(root, {}, "palette", true);
    if (palette.size() > 256)
        r.fail(QStringLiteral("palette"),
               QStringLiteral("has %1 colours; at most 256").arg(palette.size()));
    std::unordered_map<quint32, std::uint8_t> indexOfColor;
    for (qsizetype i = 0; i < palette.size(); ++i) {
        const QString path = QStringLiteral("palette[%1]").arg(i);
        if (!palette[i].isString())
            r.fail(path, QStringLiteral("must be a colour like \"#rrggbb\""));
        const AcsColor color = r.color(palette[i].toString(), path);
        info.palette.push_back(color);
        if (i != info.transparentIndex)
            indexOfColor.emplace((quint32(color.r) << 16) | (quint32(color.g) << 8) | color.b,
                                 std::uint8_t(i));
    }

    if (const QJsonValue v = root.value(QLatin1String("voice")); !v.isUndefined() && !v.isNull()) {
        const QString path = QStringLiteral("voice");
        const QJsonObject o = r.object(v, path);
        AcsVoice voice;
        voice.engine = r.guid(o, path, "engine");
        voice.mode = r.guid(o, path, "mode");
        voice.speed = std::int32_t(r.integer(o, path, "speed", INT32_MIN, INT32_MAX, -1));
        voice.pitch = std::int16_t(r.integer(o, path, "pitch", INT16_MIN, INT16_MAX, -1));
        for (const char *key : {"language", "dialect", "gender", "age", "style"})
            voice.hasExtra = voice.hasExtra || o.contains(QLatin1String(key));
        voice.language = std::uint16_t(r.integer(o, path, "language", 0, 0xFFFF, 0));
        voice.dialect = toStd(r.text(o, path, "dialect", QString()));
        voice.gender = std::uint16_t(r.integer(o, path, "gender", 0, 0xFFFF, 0));
        voice.age = std::uint16_t(r.integer(o, path, "age", 0, 0xFFFF, 0));
        voice.style = toStd(r.text(o, path, "style", QString()));
        info.voice = voice;
    }
    if (const QJsonValue v = root.value(QLatin1String("balloon"));
        !v.isUndefined() && !v.isNull()) {
        const QString path = QStringLiteral("balloon");
        const QJsonObject o = r.object(v, path);
        AcsBalloon balloon;
        balloon.lines = std::uint8_t(r.integer(o, path, "lines", 1, 255, 2));
        balloon.charsPerLine = std::uint8_t(r.integer(o, path, "charsPerLine", 1, 255, 28));
        balloon.textColor = r.color(r.text(o, path, "textColor", QStringLiteral("#000000")), path);
        balloon.backColor = r.color(r.text(o, path, "backColor", QStringLiteral("#ffffe1")), path);
        balloon.borderColor =
            r.color(r.text(o, path, "borderColor", QStringLiteral("#000000")), path);
        balloon.font = toStd(r.text(o, path, "font", QStringLiteral("MS Sans Serif")));
        balloon.fontHeight =
            std::int32_t(r.integer(o, path, "fontHeight", INT32_MIN, INT32_MAX, -13));
        balloon.fontWeight = std::int32_t(r.integer(o, path, "fontWeight", 0, 1000, 400));
        balloon.italic = r.flag(o, path, "italic", false);
        info.balloonSizeToText = r.flag(o, path, "sizeToText", false);
        info.balloonAutoHide = r.flag(o, path, "autoHide", true);
        info.balloonAutoPace = r.flag(o, path, "autoPace", true);
        info.balloon = balloon;
    }
    if (root.contains(QLatin1String("trayIcon"))) {
        const QString file = r.text(root, {}, "trayIcon");
        QImage icon(r.path(file));
        if (icon.isNull())
            r.fail(QStringLiteral("trayIcon"),
                   QStringLiteral("cannot read the image %1").arg(file));
        if (icon.width() > 32 || icon.height() > 32)
            r.fail(QStringLiteral("trayIcon"), QStringLiteral("%1 is %2x%3; at most 32x32")
                                                   .arg(file)
                                                   .arg(icon.width())
                                                   .arg(icon.height()));
        icon.convertTo(QImage::Format_RGBA8888);
        std::vector<std::uint8_t> rgba;
        for (int y = 0; y < icon.height(); ++y)
            rgba.insert(rgba.end(), icon.constScanLine(y),
                        icon.constScanLine(y) + 4 * icon.width());
        info.trayIcon = AcsTrayIcon::fromRgba(icon.width(), icon.height(), rgba);
    }

    const QJsonArray localized = r.array(root, {}, "localized", true);
    if (localized.isEmpty())
        r.fail(QStringLiteral("localized"), QStringLiteral("needs at least one entry"));
    for (qsizetype i = 0; i < localized.size(); ++i) {
        const QString path = QStringLiteral("localized[%1]").arg(i);
        const QJsonObject o = r.object(localized[i], path);
        AcsLocalized entry;
        entry.language = std::uint16_t(r.integer(o, path, "language", 0, 0xFFFF));
        entry.name = toStd(r.text(o, path, "name"));
        entry.description = toStd(r.text(o, path, "description", QString()));
        entry.extraData = toStd(r.text(o, path, "extraData", QString()));
        info.localized.push_back(entry);
    }

    const QJsonArray images = r.array(root, {}, "images", true);
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QString path = QStringLiteral("images[%1]").arg(i);
        if (images[i].isNull()) {
            AcsImage empty;
            empty.present = false;
            c.images.push_back(empty);
            continue;
        }
        if (!images[i].isString())
            r.fail(path, QStringLiteral("must be a PNG file name or null"));
        c.images.push_back(readImage(r, r.where(path), images[i].toString(), info, indexOfColor));
    }
    const QJsonArray sounds = r.array(root, {}, "sounds", false);
    for (qsizetype i = 0; i < sounds.size(); ++i) {
        const QString path = QStringLiteral("sounds[%1]").arg(i);
        if (!sounds[i].isString())
            r.fail(path, QStringLiteral("must be a WAVE file name"));
        const QByteArray bytes =
            readFile(r.where(path), r.path(sounds[i].toString()), sounds[i].toString());
        std::vector<std::uint8_t> wave(bytes.begin(), bytes.end());
        try {
            AcsSound::formatOf(wave, toStd(sounds[i].toString()));
        } catch (const std::exception &e) {
            r.fail(path, QString::fromStdString(e.what()));
        }
        c.sounds.push_back(std::move(wave));
    }

    const QJsonArray animations = r.array(root, {}, "animations", true);
    std::unordered_set<std::string> names;
    for (qsizetype a = 0; a < animations.size(); ++a) {
        const QString path = QStringLiteral("animations[%1]").arg(a);
        const QJsonObject o = r.object(animations[a], path);
        AcsAnimation animation;
        animation.name = toStd(r.text(o, path, "name"));
        if (animation.name.empty())
            r.fail(path, QStringLiteral("\"name\" is empty"));
        if (!names.insert(AcsText::foldCase(animation.name)).second)
            r.fail(path, QStringLiteral("\"%1\" is there twice (names ignore letter case)")
                             .arg(fromStd(animation.name)));
        animation.transition =
            static_cast<AcsTransition>(r.integer(o, path, "transition", 0, 2, 2));
        animation.returnAnimation = AcsText::foldCase(toStd(r.text(o, path, "return", QString())));
        const QJsonArray frames = r.array(o, path, "frames", false);
        if (frames.size() > 0xFFFF)
            r.fail(path, QStringLiteral("has more than 65535 frames"));
        for (qsizetype f = 0; f < frames.size(); ++f) {
            const QString fpath = path + QStringLiteral(".frames[%1]").arg(f);
            const QJsonObject fo = r.object(frames[f], fpath);
            AcsFrame frame;
            frame.duration = std::uint16_t(r.integer(fo, fpath, "duration", 0, 0xFFFF, 10));
            // Any negative index is no sound; real files also use -2, kept as it is.
            frame.sound = std::int16_t(
                r.integer(fo, fpath, "sound", -32768, qint64(c.sounds.size()) - 1, -1));
            frame.exitFrame = std::int16_t(r.integer(fo, fpath, "exit", -2, frames.size() - 1, -1));
            const QJsonArray frameImages = r.array(fo, fpath, "images", false);
            for (qsizetype k = 0; k < frameImages.size(); ++k) {
                const QString ipath = fpath + QStringLiteral(".images[%1]").arg(k);
                const QJsonObject io = r.object(frameImages[k], ipath);
                frame.images.push_back(
                    {std::uint32_t(r.integer(io, ipath, "image", 0, qint64(c.images.size()) - 1)),
                     std::int16_t(r.integer(io, ipath, "x", INT16_MIN, INT16_MAX, 0)),
                     std::int16_t(r.integer(io, ipath, "y", INT16_MIN, INT16_MAX, 0))});
            }
            const QJsonArray branches = r.array(fo, fpath, "branches", false);
            if (branches.size() > 3)
                r.fail(fpath, QStringLiteral("has %1 branches; at most 3").arg(branches.size()));
            int total = 0;
            for (qsizetype k = 0; k < branches.size(); ++k) {
                const QString bpath = fpath + QStringLiteral(".branches[%1]").arg(k);
                const QJsonObject bo = r.object(branches[k], bpath);
                AcsBranch branch{std::uint16_t(r.integer(bo, bpath, "frame", 0, frames.size() - 1)),
                                 std::uint16_t(r.integer(bo, bpath, "probability", 0, 100))};
                total += branch.probability;
                frame.branches.push_back(branch);
            }
            if (total > 100)
                r.fail(fpath,
                       QStringLiteral("has branch probabilities adding up to %1%").arg(total));
            const QJsonArray mouths = r.array(fo, fpath, "mouths", false);
            if (mouths.size() > 255)
                r.fail(fpath, QStringLiteral("has more than 255 mouths"));
            for (qsizetype k = 0; k < mouths.size(); ++k) {
                const QString mpath = fpath + QStringLiteral(".mouths[%1]").arg(k);
                const QJsonObject mo = r.object(mouths[k], mpath);
                AcsMouthOverlay mouth;
                mouth.type = std::uint8_t(r.integer(mo, mpath, "type", 0, 6));
                mouth.replace = r.flag(mo, mpath, "replace", false);
                mouth.image = std::uint16_t(r.integer(
                    mo, mpath, "image", 0, std::min<qint64>(qint64(c.images.size()) - 1, 0xFFFF)));
                mouth.x = std::int16_t(r.integer(mo, mpath, "x", INT16_MIN, INT16_MAX, 0));
                mouth.y = std::int16_t(r.integer(mo, mpath, "y", INT16_MIN, INT16_MAX, 0));
                const auto [cx, cy] = mouthCentre(c.images[mouth.image], info.transparentIndex);
                mouth.cx = std::uint16_t(r.integer(mo, mpath, "cx", 0, 0xFFFF, cx));
                mouth.cy = std::uint16_t(r.integer(mo, mpath, "cy", 0, 0xFFFF, cy));
                frame.mouths.push_back(mouth);
            }
            animation.frames.push_back(std::move(frame));
        }
        c.animations.push_back(std::move(animation));
    }
    for (const AcsAnimation &animation : c.animations)
        if (!animation.returnAnimation.empty() && !names.count(animation.returnAnimation) &&
            warnings)
            warnings->append(
                QStringLiteral("the animation %1 returns through %2, which the character lacks")
                    .arg(fromStd(animation.name), fromStd(animation.returnAnimation)));

    const QJsonArray states = r.array(root, {}, "states", false);
    for (qsizetype s = 0; s < states.size(); ++s) {
        const QString path = QStringLiteral("states[%1]").arg(s);
        const QJsonObject o = r.object(states[s], path);
        AcsState state;
        state.name = AcsText::foldCase(toStd(r.text(o, path, "name")));
        const QJsonArray list = r.array(o, path, "animations", true);
        for (qsizetype k = 0; k < list.size(); ++k) {
            if (!list[k].isString())
                r.fail(path, QStringLiteral("animations[%1] must be a name").arg(k));
            state.animations.push_back(AcsText::foldCase(toStd(list[k].toString())));
            if (!names.count(state.animations.back()) && warnings)
                warnings->append(QStringLiteral("the state %1 names %2, which the character lacks")
                                     .arg(fromStd(state.name), list[k].toString()));
        }
        info.states.push_back(std::move(state));
    }
    return c;
}

void CharacterSource::write(const AcsFile &file, const QString &folder) {
    const AcsCharacter c = file.load();
    const AcsCharacterInfo &info = c.info;
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("images")) ||
        (!c.sounds.empty() && !dir.mkpath(QStringLiteral("sounds"))))
        refuse(folder, QStringLiteral("cannot be created"));
    const auto save = [&](const QString &name, const QByteArray &bytes) {
        QSaveFile out(dir.filePath(name));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            refuse(dir.filePath(name),
                   QStringLiteral("cannot be written: %1").arg(out.errorString()));
    };
    // Display spellings: the index's for animations, the platform's for standard states.
    const auto displayAnimation = [&](const std::string &stored) {
        const AcsAnimation *a = file.findAnimation(stored);
        return fromStd(a ? a->name : stored);
    };
    const auto displayState = [&](const std::string &stored) {
        for (const char *name : StandardStates)
            if (AcsText::foldCase(std::string(name)) == AcsText::foldCase(stored))
                return QString::fromLatin1(name);
        return fromStd(stored);
    };

    QJsonObject root;
    root[QStringLiteral("format")] = SourceFormat;
    root[QStringLiteral("guid")] = fromStd(info.guid.toString());
    root[QStringLiteral("width")] = info.width;
    root[QStringLiteral("height")] = info.height;
    root[QStringLiteral("transparentIndex")] = info.transparentIndex;
    QJsonArray palette;
    for (const AcsColor &color : info.palette)
        palette.append(colorName(color));
    root[QStringLiteral("palette")] = palette;
    root[QStringLiteral("standardAnimationSet")] = info.standardAnimationSet;
    if (const auto &v = info.voice) {
        QJsonObject voice;
        voice[QStringLiteral("engine")] = fromStd(v->engine.toString());
        voice[QStringLiteral("mode")] = fromStd(v->mode.toString());
        voice[QStringLiteral("speed")] = v->speed;
        voice[QStringLiteral("pitch")] = v->pitch;
        if (v->hasExtra) {
            voice[QStringLiteral("language")] = v->language;
            voice[QStringLiteral("dialect")] = fromStd(v->dialect);
            voice[QStringLiteral("gender")] = v->gender;
            voice[QStringLiteral("age")] = v->age;
            voice[QStringLiteral("style")] = fromStd(v->style);
        }
        root[QStringLiteral("voice")] = voice;
    }
    if (const auto &b = info.balloon) {
        QJsonObject balloon;
        balloon[QStringLiteral("lines")] = b->lines;
        balloon[QStringLiteral("charsPerLine")] = b->charsPerLine;
        balloon[QStringLiteral("textColor")] = colorName(b->textColor);
        balloon[QStringLiteral("backColor")] = colorName(b->backColor);
        balloon[QStringLiteral("borderColor")] = colorName(b->borderColor);
        balloon[QStringLiteral("font")] = fromStd(b->font);
        balloon[QStringLiteral("fontHeight")] = b->fontHeight;
        balloon[QStringLiteral("fontWeight")] = b->fontWeight;
        balloon[QStringLiteral("italic")] = b->italic;
        balloon[QStringLiteral("sizeToText")] = info.balloonSizeToText;
        balloon[QStringLiteral("autoHide")] = info.balloonAutoHide;
        balloon[QStringLiteral("autoPace")] = info.balloonAutoPace;
        root[QStringLiteral("balloon")] = balloon;
    }
    if (info.trayIcon) {
        AcsRgbaImage icon;
        try {
            icon = info.trayIcon->toRgba();
        } catch (const std::exception &e) {
            throw AcsFailure(file.name(), e.what());
        }
        const QImage image(icon.pixels.data(), icon.width, icon.height, icon.width * 4,
                           QImage::Format_RGBA8888_Premultiplied);
        if (!image.save(dir.filePath(QStringLiteral("tray.png"))))
            refuse(dir.filePath(QStringLiteral("tray.png")), QStringLiteral("cannot be written"));
        root[QStringLiteral("trayIcon")] = QStringLiteral("tray.png");
    }
    QJsonArray localized;
    for (const AcsLocalized &l : info.localized)
        localized.append(QJsonObject{{QStringLiteral("language"), l.language},
                                     {QStringLiteral("name"), fromStd(l.name)},
                                     {QStringLiteral("description"), fromStd(l.description)},
                                     {QStringLiteral("extraData"), fromStd(l.extraData)}});
    root[QStringLiteral("localized")] = localized;
    QJsonArray states;
    for (const AcsState &s : info.states) {
        QJsonArray names;
        for (const std::string &name : s.animations)
            names.append(displayAnimation(name));
        states.append(QJsonObject{{QStringLiteral("name"), displayState(s.name)},
                                  {QStringLiteral("animations"), names}});
    }
    root[QStringLiteral("states")] = states;

    QVector<QRgb> table(256, qRgba(0, 0, 0, 255));
    for (std::size_t i = 0; i < info.palette.size(); ++i)
        table[qsizetype(i)] = qRgb(info.palette[i].r, info.palette[i].g, info.palette[i].b);
    table[info.transparentIndex] = qRgba(0, 0, 0, 0);
    QJsonArray images;
    for (std::size_t i = 0; i < c.images.size(); ++i) {
        const AcsImage &img = c.images[i];
        if (!img.present) {
            images.append(QJsonValue::Null);
            continue;
        }
        const QString name = QStringLiteral("images/%1.png").arg(i, 4, 10, QLatin1Char('0'));
        if (img.width == 0 || img.height == 0)
            refuse(fromStd(file.name()),
                   QStringLiteral("image %1 has no pixels, which a PNG cannot hold").arg(i));
        QImage out(img.width, img.height, QImage::Format_Indexed8);
        out.setColorTable(table);
        out.fill(info.transparentIndex);
        for (int y = 0; y < img.height; ++y)
            std::memcpy(out.scanLine(y), img.pixels.data() + std::size_t(y) * img.width, img.width);
        if (!out.save(dir.filePath(name)))
            refuse(dir.filePath(name), QStringLiteral("cannot be written"));
        images.append(name);
    }
    root[QStringLiteral("images")] = images;
    QJsonArray sounds;
    for (std::size_t i = 0; i < c.sounds.size(); ++i) {
        const QString name = QStringLiteral("sounds/%1.wav").arg(i, 4, 10, QLatin1Char('0'));
        save(name, QByteArray(reinterpret_cast<const char *>(c.sounds[i].data()),
                              qsizetype(c.sounds[i].size())));
        sounds.append(name);
    }
    root[QStringLiteral("sounds")] = sounds;

    QJsonArray animations;
    for (const AcsAnimation &a : c.animations) {
        QJsonObject ao{{QStringLiteral("name"), fromStd(a.name)},
                       {QStringLiteral("transition"), int(a.transition)}};
        if (!a.returnAnimation.empty())
            ao[QStringLiteral("return")] = displayAnimation(a.returnAnimation);
        QJsonArray frames;
        for (const AcsFrame &f : a.frames) {
            QJsonObject fo{{QStringLiteral("duration"), f.duration}};
            QJsonArray frameImages;
            for (const AcsFrameImage &fi : f.images)
                frameImages.append(QJsonObject{{QStringLiteral("image"), qint64(fi.image)},
                                               {QStringLiteral("x"), fi.x},
                                               {QStringLiteral("y"), fi.y}});
            fo[QStringLiteral("images")] = frameImages;
            fo[QStringLiteral("sound")] = f.sound;
            fo[QStringLiteral("exit")] = f.exitFrame;
            if (!f.branches.empty()) {
                QJsonArray branches;
                for (const AcsBranch &b : f.branches)
                    branches.append(QJsonObject{{QStringLiteral("frame"), b.frame},
                                                {QStringLiteral("probability"), b.probability}});
                fo[QStringLiteral("branches")] = branches;
            }
            if (!f.mouths.empty()) {
                QJsonArray mouths;
                for (const AcsMouthOverlay &m : f.mouths) {
                    QJsonObject mo{{QStringLiteral("type"), m.type},
                                   {QStringLiteral("replace"), m.replace},
                                   {QStringLiteral("image"), m.image},
                                   {QStringLiteral("x"), m.x},
                                   {QStringLiteral("y"), m.y}};
                    const auto centre = m.image < c.images.size()
                                            ? mouthCentre(c.images[m.image], info.transparentIndex)
                                            : std::pair<std::uint16_t, std::uint16_t>{0, 0};
                    if (centre != std::pair(m.cx, m.cy)) {
                        mo[QStringLiteral("cx")] = m.cx;
                        mo[QStringLiteral("cy")] = m.cy;
                    }
                    mouths.append(mo);
                }
                fo[QStringLiteral("mouths")] = mouths;
            }
            frames.append(fo);
        }
        ao[QStringLiteral("frames")] = frames;
        animations.append(ao);
    }
    root[QStringLiteral("animations")] = animations;
    save(QStringLiteral("character.json"), QJsonDocument(root).toJson(QJsonDocument::Indented));
}

} // namespace tw
