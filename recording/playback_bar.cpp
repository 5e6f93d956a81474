/*
 * Builds the playback controls and converts between them and milliseconds. The slider counts
 * tenths of a second, so its value times 100 is the seek target in ms, and Show divides back. The
 * button emits Play or Pause from the state last given to Show, since `playing` changes only
 * there; it has no toggle of its own. PlaybackTimeText formats both the position and the length.
 */
#include "recording/playback_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "recording/playback.h"

namespace varnok {

namespace {

// One slider step is 100 ms, so the arrow keys' 10 steps make one second.
constexpr std::int64_t kSliderStepMs = 100;

}  // namespace

QString PlaybackTimeText(std::int64_t ms) {
    // Negative times show as zero. Digits are cut, not rounded: 1999 ms gives "00:01,9", and
    // 3723456 ms gives "1:02:03,4".
    ms = std::max<std::int64_t>(ms, 0);
    const std::int64_t tenths = ms / 100;
    const std::int64_t seconds = tenths / 10;
    const QString rest =
        QStringLiteral("%1,%2").arg(seconds % 60, 2, 10, QChar('0')).arg(tenths % 10);
    if (seconds >= 3600) {
        return QStringLiteral("%1:%2:")
                   .arg(seconds / 3600)
                   .arg(seconds / 60 % 60, 2, 10, QChar('0')) +
               rest;
    }
    // Under an hour the minutes are padded to two digits: 75300 ms gives "01:15,3".
    return QStringLiteral("%1:").arg(seconds / 60, 2, 10, QChar('0')) + rest;
}

PlaybackBar::PlaybackBar(QWidget* parent) : QWidget(parent) {
    setObjectName("PlaybackBar");
    PlayButton = new QPushButton("Пуск", this);
    PlayButton->setObjectName("PlayButton");
    PlayButton->setAccessibleName("Пуск или пауза воспроизведения");
    PositionSlider = new QSlider(Qt::Horizontal, this);
    PositionSlider->setObjectName("PositionSlider");
    PositionSlider->setAccessibleName("Место в записи");
    PositionSlider->setMinimumWidth(160);
    PositionSlider->setSingleStep(10);  // a second per arrow key
    PositionSlider->setPageStep(100);   // ten seconds per Page Up/Down
    SpeedBox = new QComboBox(this);
    SpeedBox->setObjectName("SpeedBox");
    SpeedBox->setAccessibleName("Скорость воспроизведения");
    for (const int factor : Playback::kSpeeds) {
        SpeedBox->addItem(QStringLiteral("%1x").arg(factor), factor);
    }
    TimeLabel = new QLabel(this);
    TimeLabel->setObjectName("PlaybackTime");
    TimeLabel->setAccessibleName("Время записи");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PlayButton);
    layout->addWidget(PositionSlider, 1);
    layout->addWidget(SpeedBox);
    layout->addWidget(TimeLabel);

    connect(PlayButton, &QPushButton::clicked, this, [this] {
        // Decides from the state Show last set; the window answers the signal with a new Show.
        if (playing) {
            emit PausePressed();
        } else {
            emit PlayPressed();
        }
    });
    // A drag seeks when the slider is let go, a key or a click at once.
    connect(PositionSlider, &QSlider::sliderReleased, this,
            [this] { emit SeekTo(PositionSlider->value() * kSliderStepMs); });
    connect(PositionSlider, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove comes during a drag, and sliderReleased handles that. actionTriggered fires
        // before the value changes, so sliderPosition(), not value(), holds the target of a key or
        // click.
        if (action != QAbstractSlider::SliderMove) {
            emit SeekTo(PositionSlider->sliderPosition() * kSliderStepMs);
        }
    });
    connect(SpeedBox, &QComboBox::activated, this,
            [this](int index) { emit SpeedChosen(SpeedBox->itemData(index).toInt()); });
    // Starts paused at zero with a zero length: "00:00,0 из 00:00,0".
    Show(0, false);
}

void PlaybackBar::SetDuration(std::int64_t ms) {
    duration = std::max<std::int64_t>(ms, 0);
    // Example: 65432 ms gives a maximum of 654; the last partial tenth is dropped.
    PositionSlider->setRange(0, static_cast<int>(duration / kSliderStepMs));
}

void PlaybackBar::Show(std::int64_t positionMs, bool nowPlaying) {
    playing = nowPlaying;
    PlayButton->setText(playing ? "Пауза" : "Пуск");
    // Skipped while the handle is held, so playback does not pull it away from the user's drag;
    // the label still updates.
    if (!PositionSlider->isSliderDown()) {
        PositionSlider->setValue(static_cast<int>(positionMs / kSliderStepMs));
    }
    TimeLabel->setText(PlaybackTimeText(positionMs) + " из " + PlaybackTimeText(duration));
}

}  // namespace varnok
