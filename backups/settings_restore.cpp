/*
 * Reads the unit's settings words with waited requests, writes back the words whose backup value
 * differs from the unit's, and turns the result into the text the user sees. RestoreSettings walks
 * SettingWords() in order and skips words that are unknown on either side or that SameSetting
 * judges equal. For every other word it puts the value into the field's buffer, writes it, reads
 * it back and compares. The first step that fails ends the walk and records the word's index.
 * DescribeRestore then names that word and the reason, and lists the words in `written`.
 */
#include "backups/settings_restore.h"

namespace varnok {

namespace {

// The field's name in guillemets, as the user's messages quote a field.
std::string Quoted(const SettingWord& word) {
    return std::string("«") + word.name + "»";
}

}  // namespace

SettingValues ReadUnitSettings(UnitSession& session) {
    SettingValues now;
    const auto words = SettingWords();
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A zero from the waited read is taken as no answer, so the slot stays empty and
        // RestoreSettings later leaves this word alone.
        if (session.ReadWaiting(*words[i].object) != 0) {
            now[i] = LoadUnsigned16(*words[i].object);
        }
    }
    return now;
}

RestoreOutcome RestoreSettings(UnitSession& session, const SettingValues& then,
                               const SettingValues& now, std::uint16_t firmwareVersion) {
    RestoreOutcome outcome;
    const auto words = SettingWords();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const SettingWord& word = words[i];
        // A word missing from the backup or unknown now is skipped, as is one SameSetting judges
        // equal. Such a word is neither written nor listed in `written`.
        if (!then[i] || !now[i] || SameSetting(word, *then[i], *now[i])) {
            continue;
        }
        // Records the failure and the word's index and returns a copy of the outcome, whose
        // `written` holds only the words finished before this one.
        const auto stop = [&](RestoreOutcome::Failure failure) {
            outcome.failure = failure;
            outcome.failedWord = i;
            return outcome;
        };
        // The field's rule and the firmware version decide the value. No value means the field
        // cannot take the backup's value, and nothing is sent.
        const std::optional<std::uint16_t> value = WordToWrite(word, *then[i], firmwareVersion);
        if (!value) {
            return stop(RestoreOutcome::Failure::NotAccepted);
        }
        // As the view's edit: the value goes into the field's buffer, and the
        // request takes its own copy of the two bytes.
        StoreUnsigned16(*word.object, *value);
        // Low byte first: 0x1234 goes out as {0x34, 0x12}.
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(*value & 0xFF),
                                       static_cast<std::uint8_t>(*value >> 8)};
        if (session.WriteWaiting(*word.object, bytes) == 0) {
            // The buffer shows the unit's value again, not one it did not take.
            session.ReadWaiting(*word.object);
            return stop(RestoreOutcome::Failure::WriteFailed);
        }
        if (session.ReadWaiting(*word.object) == 0) {
            return stop(RestoreOutcome::Failure::ReadBackFailed);
        }
        const std::uint16_t readBack = LoadUnsigned16(*word.object);
        // Compared with SameSetting rather than ==, so a read-back the view would show as the same
        // value passes.
        if (!SameSetting(word, readBack, *value)) {
            outcome.readBack = readBack;
            return stop(RestoreOutcome::Failure::ReadBackDiffers);
        }
        outcome.written.push_back(i);
    }
    return outcome;
}

std::string DescribeRestore(const RestoreOutcome& outcome, const SettingValues& then,
                            std::uint16_t firmwareVersion) {
    const auto words = SettingWords();
    std::string text;
    // failedWord is set only together with a failure, so a finished restore skips this whole
    // paragraph.
    if (!outcome.Done() && outcome.failedWord) {
        const std::size_t i = *outcome.failedWord;
        const SettingWord& word = words[i];
        // Every word that can fail has a backup value, because words empty in `then` are skipped;
        // the empty text only guards the lookup.
        const std::string value = then[i] ? SettingText(word, *then[i], firmwareVersion) : "";
        text = "Восстановление остановлено на поле " + Quoted(word) + ": ";
        switch (outcome.failure) {
            case RestoreOutcome::Failure::NotAccepted:
                text += "поле не принимает значение " + value + " из копии.";
                break;
            case RestoreOutcome::Failure::WriteFailed:
                text += "блок не принял запись.";
                break;
            case RestoreOutcome::Failure::ReadBackFailed:
                text += "блок не ответил на чтение после записи.";
                break;
            case RestoreOutcome::Failure::ReadBackDiffers:
                text += "после записи блок вернул " +
                        (outcome.readBack ? SettingText(word, *outcome.readBack, firmwareVersion)
                                          : std::string("другое значение")) +
                        " вместо " + value + ".";
                break;
            case RestoreOutcome::Failure::None:
                break;
        }
        text += '\n';
    }
    if (outcome.written.empty()) {
        // With nothing written, success means every compared word already matched, and failure
        // means the first word to differ failed.
        text += outcome.Done() ? "Все поля уже совпадают с копией." : "В блок ничего не записано.";
        return text;
    }
    // After a failure the words listed were written and read back but are only in the unit's
    // working memory.
    text += outcome.Done() ? "Записаны в блок поля: " : "Записаны в блок, но не сохранены в нём: ";
    for (std::size_t n = 0; n < outcome.written.size(); ++n) {
        text += (n == 0 ? "" : ", ") + Quoted(words[outcome.written[n]]);
    }
    text += '.';
    return text;
}

}  // namespace varnok
