// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/windows/frmAnimate.h"

#include "src/platform/FailureHandling.h"
#include "src/platform/PlayQuietly.h"
#include "src/windows/DataWindowSupport.h"
#include "src/windows/ReadFileItems.h"
#include "ui_frmAnimate.h"

#include <QFile>

namespace tw {

namespace {

const QString SelectAnimation = QStringLiteral("--Select an Animation--");
const QString OtherAnimation = QStringLiteral("Other...");
const QString StopWord = QStringLiteral("STOP");

} // namespace

frmAnimate::frmAnimate(SystemContext &context, QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_ui(new Ui::frmAnimate), m_context(context) {
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    fillAnimationList();
    m_ui->ActAgentctCom->setEditText(SelectAnimation);
    setFixedSize(sizeHint());

    connect(m_ui->Option1, &QRadioButton::toggled, this, [this] { fillAnimationList(); });
    connect(m_ui->Command1, &QPushButton::clicked, this, &frmAnimate::play);
    connect(m_ui->AgentSpeak, &QPushButton::clicked, this, &frmAnimate::speakText);
    connect(m_ui->Command11, &QPushButton::clicked, this, &frmAnimate::playAllActions);
    connect(m_ui->cmdStop1, &QPushButton::clicked, this, &frmAnimate::stopBoth);
    connect(m_ui->cmdStop2, &QPushButton::clicked, this, &frmAnimate::stopBoth);
    connect(m_ui->ReadaFile, &QPushButton::clicked, this, &frmAnimate::readAFile);
    connect(m_ui->Command3, &QPushButton::clicked, this, &QWidget::hide);
}

frmAnimate::~frmAnimate() = default;

void frmAnimate::open() {
    // The characters may have been reloaded since, with other animations.
    fillAnimationList();
    showAndRaise(*this);
}

QString frmAnimate::actingCharacterId() const {
    return m_ui->Option1->isChecked() ? QString(CharacterId::Main) : QString(CharacterId::Helper);
}

void frmAnimate::fillAnimationList() {
    QStringList names;
    ignoreFailure([&] { names = m_context.agent.item(actingCharacterId()).animationNames(); });
    names << OtherAnimation;
    QComboBox &box = *m_ui->ActAgentctCom;
    const QString text = box.currentText();
    box.clear();
    box.addItems(names);
    box.setCurrentIndex(-1);
    box.setEditText(text);
}

void frmAnimate::play() {
    CharacterRef character;
    QString text;
    try {
        character = m_context.agent.item(actingCharacterId());
        if (!character.isVisible())
            character.show();
        text = m_ui->ActAgentctCom->currentText();
        if (text == SelectAnimation) {
            character.play(QStringLiteral("GestureDown"));
            character.speak(QStringLiteral("Please select an animation from the list, to view the "
                                           "list click on the arrow to the right of the box."));
            character.play(QStringLiteral("GestureDownReturn"));
            return;
        }
        if (text.isEmpty()) {
            character.play(QStringLiteral("Think"));
            character.speak(QStringLiteral("You did not ask me to do anything."));
            character.play(QStringLiteral("ThinkReturn"));
            return;
        }
        if (text == OtherAnimation) {
            text = m_context.desktop
                       .inputBox(QStringLiteral("Enter an  animation name:"),
                                 QStringLiteral("Tumblewick - Agent Action: Other"))
                       .value_or(QString());
            m_ui->ActAgentctCom->setEditText(text);
        }
        if (text == StopWord)
            character.stop();
        else
            character.play(text);
    } catch (const Failure &) {
        if (!text.isEmpty())
            ignoreFailure([&] {
                character.speak(u'\'' + text + QStringLiteral("' is not a valid animation."));
            });
    }
}

void frmAnimate::speakText() {
    CharacterRef character;
    ignoreFailure([&] {
        character = m_context.agent.item(actingCharacterId());
        if (!character.isVisible())
            character.show();
    });
    const QString text = m_ui->AgentSpkTxt->toPlainText();
    if (text.isEmpty()) {
        ignoreFailure([&] { character.play(QStringLiteral("Think")); });
        ignoreFailure(
            [&] { character.speak(QStringLiteral("You did not ask me to say anything.")); });
        ignoreFailure([&] { character.play(QStringLiteral("ThinkReturn")); });
    } else {
        ignoreFailure([&] { character.speak(text); });
    }
}

void frmAnimate::playAllActions() {
    CharacterRef character;
    ignoreFailure([&] { character = m_context.agent.item(actingCharacterId()); });
    ignoreFailure([&] {
        character.speak(QStringLiteral("I will now play each animation in order. To stop me, just "
                                       "double click on me."));
    });
    QStringList names;
    ignoreFailure([&] { names = character.animationNames(); });
    for (const QString &name : std::as_const(names)) {
        ignoreFailure([&] { character.speak(name); });
        ignoreFailure([&] { character.play(name); });
    }
}

void frmAnimate::stopBoth() {
    ignoreFailure([&] { m_context.agent.item(CharacterId::Main).stop(); });
    ignoreFailure([&] { m_context.agent.item(CharacterId::Helper).stop(); });
}

void frmAnimate::readAFile() {
    CharacterRef main;
    CharacterRef helper;
    ignoreFailure([&] { main = m_context.agent.item(CharacterId::Main); });
    ignoreFailure([&] { helper = m_context.agent.item(CharacterId::Helper); });
    ignoreFailure([&] { main.stop(); });
    PlayQuietly(main, QStringLiteral("Explain"));
    ignoreFailure([&] {
        main.speak(QStringLiteral("Please select a file for ") + helper.name() +
                   QStringLiteral(" to read."));
    });
    PlayQuietly(main, QStringLiteral("ExplainReturn"));

    // From here on a failure ends the reading without a word; QFile closes the file.
    ignoreFailure([&] {
        const QString fileName = m_context.desktop.chooseFileToOpen({}).value_or(QString());
        if (!helper.isVisible())
            helper.show();
        PlayQuietly(helper, QStringLiteral("Read"));
        QFile file(fileName);
        if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
            throw Failure(FailureNumber::FileNotFound, "The file cannot be opened.");
        const QStringList items = ReadFileItems(QString::fromUtf8(file.readAll()));
        for (const QString &item : items)
            helper.speak(item.isEmpty() ? QStringLiteral(",") : item);
        PlayQuietly(helper, QStringLiteral("ReadReturn"));
    });
}

} // namespace tw
