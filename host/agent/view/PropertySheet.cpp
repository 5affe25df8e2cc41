// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/agent/view/PropertySheet.h"

#include "ui_PropertySheet.h"

#include <QComboBox>
#include <QFontDialog>
#include <QSpinBox>

#include <QPushButton>
#include <algorithm>

namespace tw {

// Edits a set of AgentOptions through the dialog's controls. setOptions() fills the controls and
// keeps the same set in m_stored; options() reads the controls back. A change to a control runs
// changed(), which greys out what does not apply and compares the two sets to decide whether Apply
// is enabled. apply() makes the edited set the stored one and emits it.
PropertySheet::PropertySheet(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::PropertySheet>()) {
    m_ui->setupUi(this);
    for (QAbstractButton *box : {static_cast<QAbstractButton *>(m_ui->chkBalloon),
                                 static_cast<QAbstractButton *>(m_ui->optCharacterFont),
                                 static_cast<QAbstractButton *>(m_ui->optSingleFont),
                                 static_cast<QAbstractButton *>(m_ui->chkSpeech),
                                 static_cast<QAbstractButton *>(m_ui->chkSoundEffects),
                                 static_cast<QAbstractButton *>(m_ui->chkIdle),
                                 static_cast<QAbstractButton *>(m_ui->chkListen),
                                 static_cast<QAbstractButton *>(m_ui->chkListeningTips)})
        connect(box, &QAbstractButton::toggled, this, &PropertySheet::changed);
    connect(m_ui->sldVolume, &QSlider::valueChanged, this, &PropertySheet::changed);
    // The keysym travels as item data behind the label, and options() reads it from there. Filling
    // the list before connecting its signal keeps the first item's selection from calling
    // changed().
    for (const AgentOptions::Key &key : AgentOptions::listeningKeys())
        m_ui->cboListeningKey->addItem(key.label, key.keysym);
    connect(m_ui->cboListeningKey, &QComboBox::currentIndexChanged, this, &PropertySheet::changed);
    connect(m_ui->spnKeyTimeout, &QSpinBox::valueChanged, this, &PropertySheet::changed);
    connect(m_ui->cmdFont, &QPushButton::clicked, this, &PropertySheet::chooseFont);
    connect(m_ui->buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &PropertySheet::apply);
    // apply() emits nothing when the options equal the stored ones, so OK on an untouched sheet
    // just closes it.
    connect(m_ui->buttons, &QDialogButtonBox::accepted, this, [this] {
        apply();
        accept();
    });
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setOptions(AgentOptions{});
}

// Defined here because unique_ptr needs the complete Ui::PropertySheet to delete it, and the
// header only declares that class.
PropertySheet::~PropertySheet() = default;

// Setting a control can fire changed() while the others still hold old values. The call at the
// end, with all of them filled, settles the enabled states.
void PropertySheet::setOptions(const AgentOptions &options) {
    m_stored = options;
    m_ui->chkBalloon->setChecked(options.balloonEnabled);
    m_ui->optSingleFont->setChecked(options.singleBalloonFont);
    m_ui->optCharacterFont->setChecked(!options.singleBalloonFont);
    m_fontText = options.balloonFont;
    m_ui->chkSpeech->setChecked(options.speechAudio);
    m_ui->sldVolume->setValue(options.volume);
    m_ui->chkSoundEffects->setChecked(options.soundEffects);
    m_ui->chkIdle->setChecked(options.idleAnimations);
    m_ui->chkListen->setChecked(options.speechInput);
    // findData() gives -1 for a keysym that is not in the list; max() turns that into the first
    // entry.
    m_ui->cboListeningKey->setCurrentIndex(
        std::max(m_ui->cboListeningKey->findData(options.listeningKey), 0));
    m_ui->spnKeyTimeout->setValue(options.keyTimeoutSeconds);
    m_ui->chkListeningTips->setChecked(options.listeningTips);
    showFont();
    changed();
}

AgentOptions PropertySheet::options() const {
    AgentOptions o;
    o.balloonEnabled = m_ui->chkBalloon->isChecked();
    o.singleBalloonFont = m_ui->optSingleFont->isChecked();
    o.balloonFont = m_fontText;
    o.speechAudio = m_ui->chkSpeech->isChecked();
    o.volume = m_ui->sldVolume->value();
    o.soundEffects = m_ui->chkSoundEffects->isChecked();
    o.idleAnimations = m_ui->chkIdle->isChecked();
    o.speechInput = m_ui->chkListen->isChecked();
    o.listeningKey = m_ui->cboListeningKey->currentData().toString();
    o.keyTimeoutSeconds = m_ui->spnKeyTimeout->value();
    o.listeningTips = m_ui->chkListeningTips->isChecked();
    return o;
}

// Takes no arguments so that signals carrying a bool or an int can all connect to it. It
// recomputes everything from the controls, so it may run at any time and in any order.
void PropertySheet::changed() {
    const bool balloon = m_ui->chkBalloon->isChecked();
    m_ui->optCharacterFont->setEnabled(balloon);
    m_ui->optSingleFont->setEnabled(balloon);
    m_ui->cmdFont->setEnabled(balloon && m_ui->optSingleFont->isChecked());
    // One volume slider serves both speech and sound effects, so either keeps it usable.
    m_ui->sldVolume->setEnabled(m_ui->chkSpeech->isChecked() || m_ui->chkSoundEffects->isChecked());
    const bool listen = m_ui->chkListen->isChecked();
    m_ui->grpListeningKey->setEnabled(listen);
    m_ui->chkListeningTips->setEnabled(listen);
    // Compares whole sets rather than noting that something was touched: switching a box on and
    // off again disables Apply.
    m_ui->buttons->button(QDialogButtonBox::Apply)->setEnabled(!(options() == m_stored));
}

void PropertySheet::apply() {
    const AgentOptions now = options();
    if (now == m_stored)
        return;
    // Stored before changed() runs, so that the comparison there finds no difference and disables
    // Apply.
    m_stored = now;
    changed();
    emit applied(now);
}

// Changes only m_fontText and its label; the font reaches others through apply(). Cancelling the
// font dialog leaves both as they were.
void PropertySheet::chooseFont() {
    QFont current;
    if (!m_fontText.isEmpty())
        current.fromString(m_fontText);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, current, this, tr("Balloon Font"));
    if (!ok)
        return;
    m_fontText = font.toString();
    showFont();
    changed();
}

// An empty m_fontText shows the application's default font. Three significant digits print 10.5 as
// "10.5" and 12 as "12".
void PropertySheet::showFont() {
    QFont font;
    if (!m_fontText.isEmpty())
        font.fromString(m_fontText);
    m_ui->lblFont->setText(
        QStringLiteral("%1, %2 pt").arg(font.family()).arg(font.pointSizeF(), 0, 'g', 3));
}

} // namespace tw
