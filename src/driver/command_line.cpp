/*
 * Cleans the DOS command tail and cuts it into words numbered from 1, leaving words[0] unused.
 */
#include "driver/command_line.h"

#include "base/text.h"
#include "platform/platform.h"

CommandText ReadCommandTail() {
    char raw[COMMAND_TAIL_ROOM];
    platform::CommandTail(raw, sizeof raw);
    const char* p = raw;
    while (*p == ' ') ++p;
    CommandText out;
    uint16_t n = 0;
    for (; *p != '\0' && *p != '\r' && n + 1u < COMMAND_TAIL_ROOM; ++p) out.chars[n++] = UpperCase(*p);
    out.chars[n] = '\0';
    return out;
}

int16_t SplitWords(const char* text, CommandWords& words) {
    int16_t count = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ') ++p;
        if (*p == '\0') return count;
        // A word too many gives 0, though the words before it are already stored.
        if (count == MAX_COMMAND_WORDS) return 0;
        ++count;
        char* out = words.words[count].chars;
        uint16_t n = 0;
        while (*p != ' ' && *p != '\0') {
            // An overlong word is cut to fit but still consumed whole, so its rest does not become
            // another word.
            if (n + 1u < COMMAND_TAIL_ROOM) out[n++] = *p;
            ++p;
        }
        out[n] = '\0';
    }
}
