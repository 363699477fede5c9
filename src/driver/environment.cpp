/*
 * Asks DOS and the multiplex interrupt for version numbers and turns them into the texts of the
 * report. The DOS answer also serves the NT test, which compares the whole BX value. Texts are
 * built piece by piece, each append starting where the last one ended.
 */
#include "driver/environment.h"

#include "base/interrupt_vectors.h"
#include "base/text_output.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t TRUE_VERSION_NT = 0x3205;  // 5.50, what DOS programs see under NT

platform::Registers AskTrueDosVersion() {
    platform::Registers r;
    r.ax = 0x3306;
    r.bx = 0;
    platform::Interrupt(DOS_SERVICES, r);
    return r;
}

char* AppendText(char* out, const char* text) {
    while (*text != '\0') *out++ = *text++;
    *out = '\0';
    // Points at the closing NUL, where the next piece goes.
    return out;
}

// "<name> <major>.<minor as two or more digits>"
void VersionText(char* out, const char* name, uint16_t major, uint16_t minor) {
    out = AppendText(out, name);
    out = AppendText(out, NumberText(major).chars + 1);  // digits without the sign place
    out = AppendText(out, ".");
    VersionMinorText(minor, out);
}

}  // namespace

bool RunningUnderWindowsNt() { return AskTrueDosVersion().bx == TRUE_VERSION_NT; }

void VersionMinorText(uint16_t minor, char* out) {
    const NumberString digits = NumberText(minor);
    // The length counts the sign place, so 2 means one digit: minor 4 becomes "04", while 10 stays
    // "10".
    if (digits.length == 2) out = AppendText(out, "0");
    AppendText(out, digits.chars + 1);
}

EnvironmentTexts DetectEnvironment() {
    EnvironmentTexts texts;
    const platform::Registers dos = AskTrueDosVersion();
    // DOS gives the major version in the low byte: BX 0A07h is 7.10.
    VersionText(texts.dosText, "DOS ", platform::Low(dos.bx), platform::High(dos.bx));

    platform::Registers win;
    win.ax = 0x160A;
    platform::Interrupt(MULTIPLEX_SERVICES, win);
    // Here the major version is in the high byte. AX other than 0 means no answer, and major 0
    // then leaves windowsText empty.
    const uint16_t winMajor = win.ax == 0 ? platform::High(win.bx) : 0;
    const uint16_t winMinor = win.ax == 0 ? platform::Low(win.bx) : 0;
    if (winMajor != 0) VersionText(texts.windowsText, "WINDOWS ", winMajor, winMinor);
    return texts;
}
