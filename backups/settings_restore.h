// Bringing the unit's settings back to a backup's, word by word, the way the
// user's own edit in the Settings view writes a field: the field's rule
// decides what may be written (WordToWrite), the word goes into the field's
// value buffer and to the unit, and is read straight back. Unlike the
// view's edit, each request here waits for its answer, so that the restore
// knows what the unit took and stops at the first word it did not.
//
// Storing in the unit is not part of it: the caller offers the store after
// a restore that went through.
//
// Main thread only: every request holds it until the unit answers (the
// session's waited reads and writes, livedata/unit_session.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "livedata/unit_session.h"
#include "settings/setting_words.h"

namespace varnok {

// Reads every settings word from the unit, waiting for each, into its value
// buffer (the Settings view shows them as their notifications arrive).
// Nothing for a word the unit did not give.
SettingValues ReadUnitSettings(UnitSession& session);

struct RestoreOutcome {
    enum class Failure {
        None,
        NotAccepted,      // the field cannot take the backup's value
        WriteFailed,      // the unit refused the write or did not answer
        ReadBackFailed,   // the read-back was refused or not answered
        ReadBackDiffers,  // the unit holds something else after the write
    };
    // The words written and read back, in SettingWords() order.
    std::vector<std::size_t> written;
    Failure failure = Failure::None;
    std::optional<std::size_t> failedWord;
    // What the unit gave back for the failed word (ReadBackDiffers).
    std::optional<std::uint16_t> readBack;

    bool Done() const { return failure == Failure::None; }
};

// Writes, in SettingWords() order, each word whose backup value differs
// from the unit's as the view shows it (`now`; words unknown on either side
// are left alone), and reads it back. Stops at the first failure.
RestoreOutcome RestoreSettings(UnitSession& session, const SettingValues& then,
                               const SettingValues& now, std::uint16_t firmwareVersion);

// What the user is told: the words written, or where and why the restore
// stopped and which words it had written by then (they are in the unit's
// working memory, not stored).
std::string DescribeRestore(const RestoreOutcome& outcome, const SettingValues& then,
                            std::uint16_t firmwareVersion);

}  // namespace varnok
