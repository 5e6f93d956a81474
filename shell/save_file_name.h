// The system's save dialog behind one function that tests can answer.
//
// Main thread only.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace varnok {

// Gets the suggested path; returns the path chosen, or empty for none.
using SaveFileNameAnswerer = std::function<QString(const QString& suggested)>;

// Asks where to save, starting at `suggested` (a folder and a file name);
// empty when the user cancelled. While an answerer is installed, it answers
// instead and no dialog is shown.
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                        const QString& filter);

// Installs an answerer for its lifetime (tests); the previous one comes back
// when it ends.
class SaveFileNameAnswer {
public:
    explicit SaveFileNameAnswer(SaveFileNameAnswerer answerer);
    ~SaveFileNameAnswer();
    SaveFileNameAnswer(const SaveFileNameAnswer&) = delete;
    SaveFileNameAnswer& operator=(const SaveFileNameAnswer&) = delete;

private:
    SaveFileNameAnswerer previous;
};

}  // namespace varnok
