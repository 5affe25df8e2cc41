// SPDX-License-Identifier: GPL-3.0-or-later
// A speech module of another version: a Qt plugin whose interface id has another number.
#include <QObject>
#include <QtPlugin>

class OtherVersionModule final : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.tumblewick.SpeechModule/2")
};

#include "OtherVersionModule.moc"
