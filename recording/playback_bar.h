// The controls of a recording's playback, shown in the main window's status
// bar while a recording is open: play and pause, the position slider, the
// speed (1x, 2x, 4x, 8x) and the recording's time. Every control is reached
// with Tab and named for screen readers.
//
// Main thread only.
#pragma once

#include <QWidget>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace varnok {

class PlaybackBar : public QWidget {
    Q_OBJECT

public:
    explicit PlaybackBar(QWidget* parent = nullptr);

    // The recording's length; the slider counts tenths of a second.
    void SetDuration(std::int64_t ms);
    // Shows where the playback stands and whether it plays; the slider does
    // not move while the user holds it.
    void Show(std::int64_t positionMs, bool playing);

    QPushButton* PlayButton;
    QSlider* PositionSlider;
    QComboBox* SpeedBox;
    QLabel* TimeLabel;

signals:
    void PlayPressed();
    void PausePressed();
    // The user moved the slider to `ms`.
    void SeekTo(std::int64_t ms);
    void SpeedChosen(int factor);

private:
    std::int64_t duration = 0;
    bool playing = false;
};

// "mm:ss,d", or "h:mm:ss,d" from an hour on.
QString PlaybackTimeText(std::int64_t ms);

}  // namespace varnok
