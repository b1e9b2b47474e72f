/*
 * Reprograms the controller's flash from the firmware file through 'S' commands on the machine's
 * link: 8 sets the program address, 9 erases, 10 writes one word and 11 resets, while program
 * words are read back through reply 17. UpgradeOk is the shared failure flag: each step ANDs its
 * result into it, and ButtonUpgradeClick runs write, verify and version read only while it stays
 * true. Every pass over the program words starts with SendAddress. Each change to m_view calls
 * Changed() so the window repaints, also inside the long loops. FormActivate must run first, since
 * it sets RomPath and the versions that the buttons use.
 */
#include "machine/FirmwareUpgrade.h"

#include "app/MessageBoxes.h"
#include "app/Translator.h"
#include "app/WholeFile.h"
#include "machine/Bytes.h"
#include "machine/CommandLayer.h"
#include "machine/MachineConstants.h"
#include "machine/MachineState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr int32_t kProgramAddress = 0x02000000;
// 100 steps of 150 ms give the erase a fixed 15 s wait, and each step moves the gauge by one
// percent.
constexpr int kEraseSteps = 100;
constexpr int kEraseStepMs = 150;
// The reset waits 9 s before the controller is searched for again.
constexpr int kResetMs = 9000;

QString Text(const char* key) { return Tr("Upgrade_firmware", key); }
QString VersionText(uint16_t major, uint16_t minor) { return QString::number(major) + "." + QString::number(minor); }
}  // namespace

// The "Ve" model has one file whatever its firmware. Other models choose by firmware major: 2 and
// above take one file, and below 2 (also 0 when unread) take the other.
QString RomFilePath(const QString& programDir, const QString& modelCode, uint16_t firmwareMajor)
{
    QString file;
    if (modelCode == QLatin1String("Ve"))
        file = "Ve/Quormelt.rom";
    else if (firmwareMajor >= 2)
        file = "Ro/Quormelt162.rom";
    else
        file = "Ro/Quormelt81.rom";
    return programDir + "ROM/" + file;
}

FirmwareFile ReadFirmwareFile(const QString& path)
{
    FirmwareFile result;
    InputFile f(path);
    // The size is checked before the open and again after readAll. Only 2 × (2 + 65537) = 131078
    // bytes pass.
    if (f.size() != kFirmwareFileBytes || !f.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = f.readAll();
    if (bytes.size() != kFirmwareFileBytes)
        return result;
    auto word = [&bytes](qsizetype i) {
        // Word i is little-endian in bytes 2i and 2i+1, so 0x34, 0x12 gives 0x1234. File words 0
        // and 1 are the version, and program word i is file word 2 + i.
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    };
    result.major = word(0);
    result.minor = word(1);
    result.words.resize(kFirmwareProgramWords);
    for (int i = 0; i < kFirmwareProgramWords; ++i)
        result.words[i] = word(2 + i);
    result.valid = true;
    return result;
}

FirmwareUpgrade::FirmwareUpgrade(Machine& machine, std::function<void()> refind)
    : m_machine(machine), m_refind(std::move(refind))
{
}

void FirmwareUpgrade::SetStatus(const char* operation)
{
    // A null operation clears the status line. Otherwise the translated operation follows the
    // running-upgrade text and a colon.
    m_view.status = operation ? Text("TrwaAktualizacja") + ":  " + Text(operation) : QString();
    Changed();
}

void FirmwareUpgrade::SetGauge(int64_t i)
{
    // Rounds i over the last index 65536 to the nearest percent: i = 0 gives 0, i = 32768 gives
    // 3309568 / 65536 = 50, and i = 65536 gives 100. Changed fires only when the percent moves,
    // about 101 times rather than 65537.
    const int percent = static_cast<int>((i * 100 + (kFirmwareProgramWords - 1) / 2) / (kFirmwareProgramWords - 1));
    if (percent == m_view.gauge)
        return;
    m_view.gauge = percent;
    Changed();
}

void FirmwareUpgrade::Busy(bool on)
{
    m_view.busy = on;
    Changed();
}

void FirmwareUpgrade::Fail()
{
    // The verify text is left as it is, so a verify mismatch stays shown after the failure.
    UpgradeOk = false;
    m_view.status.clear();
    Busy(false);
}

bool FirmwareUpgrade::SendAddress()
{
    const bool sent = SendCommand(m_machine, Bytes({'S', 8}) + Int32ToBytes(kProgramAddress));
    // A failed send keeps UpgradeOk false until FormActivate, ReadProgramClick or
    // ButtonUpgradeClick sets it true again.
    UpgradeOk = UpgradeOk && sent;
    return sent;
}

bool FirmwareUpgrade::ReadWord(uint16_t& word, uint32_t* wide)
{
    ControllerLink& link = m_machine.Link();
    // Any nonzero result of ReadString counts as no answer. The word is then taken from reply
    // bytes 6 and 7, little-endian.
    if (link.ReadString(17) != 0) {
        ShowMessageBox(Tr("Control", "ploterBrakLacznosci"), true);
        UpgradeOk = false;
        return false;
    }
    const ReplyBlock& r = link.Reply();
    word = static_cast<uint16_t>(r[6] | r[7] << 8);
    if (wide)
        *wide = static_cast<uint32_t>(ReplyInt32(r, 6));
    return true;
}

bool FirmwareUpgrade::LoadFile(FirmwareFile& file)
{
    file = ReadFirmwareFile(RomPath);
    if (file.valid)
        return true;
    // A missing, short or long file is refused before the controller is touched.
    ShowMessageBox(Text("brakPliku") + "\n" + RomPath, true);
    return false;
}

void FirmwareUpgrade::GetVersionClick()
{
    // A failed send has shown its box already.
    const bool sent = SendAddress();
    // The version is read only after the address went out. A failed send has already cleared
    // UpgradeOk.
    const std::optional<QString> version = sent ? ReadFirmwareVersion(m_machine) : std::nullopt;
    if (sent && !version) {
        ShowMessageBox(Tr("Control", "ploterBrakLacznosci"), true);
        UpgradeOk = false;
    }
    // Unread, the window shows no version rather than 0.0 or one read before.
    m_view.deviceVersion = version.value_or(QString());
    Changed();
}

std::optional<bool> FirmwareUpgrade::Blank()
{
    if (!SendAddress())
        return std::nullopt;
    uint16_t word = 0;
    uint32_t wide = 0;
    if (!ReadWord(word, &wide))
        return std::nullopt;
    // The memory counts as erased only when the 32-bit value at reply offset 6 equals 0xFFFF
    // exactly.
    return wide == 0xFFFF;
}

// No answer counts as not blank here.
bool FirmwareUpgrade::IsBlanc() { return Blank().value_or(false); }

void FirmwareUpgrade::EraseProgramClick() { Erase(); }

bool FirmwareUpgrade::Erase()
{
    SetStatus("Kasuje");
    // Ticks the erase step of the three.
    m_view.ticked[0] = true;
    Busy(true);
    const bool sent = SendCommand(m_machine, Bytes({'S', 9}));
    UpgradeOk = UpgradeOk && sent;
    if (!sent) {
        Fail();
        return false;
    }
    for (int step = 1; step <= kEraseSteps; ++step) {
        m_machine.Clock().Sleep(kEraseStepMs);
        // Here the gauge takes the step count itself, 1 to 100, as its percent.
        m_view.gauge = step;
        Changed();
    }
    // A failed erase is shown; the write that follows and the verify decide.
    const std::optional<bool> blank = Blank();
    if (!blank) {
        Fail();
        return false;
    }
    m_view.verify = Text(*blank ? "KasowanieOK" : "KasowanieBlad");
    Busy(false);
    SetStatus(nullptr);
    return true;
}

void FirmwareUpgrade::WrtieProgramClick(bool fromButton)
{
    FirmwareFile file;
    // The file is loaded before the controller is touched, so a bad file sends nothing.
    if (!LoadFile(file))
        return Fail();
    Busy(true);
    const std::optional<bool> blank = Blank();
    if (!blank)
        return Fail();
    // The erase runs only when the memory does not already read blank.
    if (!*blank) {
        if (!Erase())
            return;  // the erase could not be sent or checked
        // A successful Erase turned the hourglass off, so it is turned on again for the write.
        Busy(true);
    }
    // Inside the upgrade, an earlier failed step stops the write here. The service button writes
    // anyway.
    if (!fromButton && !UpgradeOk)
        return Busy(false);
    SetStatus("Zapisuje");
    m_view.ticked[1] = true;
    m_view.verify.clear();
    m_view.gauge = 0;
    Changed();
    if (!SendAddress())
        return Fail();
    for (int i = 0; i < kFirmwareProgramWords; ++i) {
        // One failed word ends the write: its error box is the only one.
        if (!SendCommand(m_machine, Bytes({'S', 10}) + Int32ToBytes(file.words[i])))
            return Fail();
        SetGauge(i);
    }
    Busy(false);
    SetStatus(nullptr);
}

void FirmwareUpgrade::VerifyProgramClick()
{
    FirmwareFile file;
    if (!LoadFile(file))
        return Fail();
    m_view.verify.clear();
    SetStatus("Weryfikuje");
    m_view.ticked[2] = true;
    Busy(true);
    if (!SendAddress())
        return Fail();
    m_view.gauge = 0;
    // Reading stops at the first word that differs from the file. The failure text stays in verify
    // because Fail leaves it.
    for (int i = 0; i < kFirmwareProgramWords; ++i) {
        uint16_t word = 0;
        if (!ReadWord(word))
            return Fail();
        SetGauge(i);
        if (word != file.words[i]) {
            m_view.verify = Text("WeryfikacjaBledy");
            return Fail();
        }
    }
    m_view.verify = Text("WeryfikacjaOk");
    Busy(false);
    SetStatus(nullptr);
}

bool FirmwareUpgrade::ReadProgramClick()
{
    // The dump stands on its own: an earlier failed step does not stop it.
    UpgradeOk = true;
    SetStatus("Odczytuje");
    Busy(true);
    GetVersionClick();
    if (!UpgradeOk) {
        Fail();
        return false;
    }
    QByteArray bytes;
    bytes.reserve(kFirmwareFileBytes);
    // The dump keeps the file layout, version words and then program words, little-endian, so
    // ReadFirmwareFile accepts it again.
    auto put = [&bytes](uint16_t w) {
        bytes.append(static_cast<char>(w & 0xFF));
        bytes.append(static_cast<char>(w >> 8));
    };
    // The version words are FirmwareMajor and FirmwareMinor as they stand after GetVersionClick.
    put(FirmwareMajor);
    put(FirmwareMinor);
    m_view.gauge = 0;
    if (!SendAddress()) {
        Fail();
        return false;
    }
    for (int i = 0; i < kFirmwareProgramWords; ++i) {
        uint16_t word = 0;
        if (!ReadWord(word)) {
            Fail();  // the file on disk stays as it was
            return false;
        }
        put(word);
        SetGauge(i);
    }
    // The folder is made and the file is written only after every word was read.
    QDir().mkpath(QFileInfo(RomPath).absolutePath());
    if (!ReportWrite(WriteWholeFile(RomPath, bytes))) {
        Fail();
        return false;
    }
    Busy(false);
    SetStatus(nullptr);
    return true;
}

void FirmwareUpgrade::ButtonResetClick()
{
    SetStatus("Restartuje");
    Busy(true);
    const bool sent = SendCommand(m_machine, Bytes({'S', 11}));
    UpgradeOk = UpgradeOk && sent;
    // The wait runs even when the reset could not be sent.
    m_machine.Clock().Sleep(kResetMs);
    Busy(false);
    m_view.status = Text("TrwaAktualizacja");
    Changed();
    // After the search, "X" is written and the version is read again, so the window shows what the
    // controller now runs.
    if (m_refind)
        m_refind();
    m_machine.Link().Write("X");
    GetVersionClick();
}

void FirmwareUpgrade::FormActivate(const QString& programDir)
{
    UpgradeOk = true;
    // GetVersionClick may clear UpgradeOk here, and that turns the upgrade button off below.
    m_view = UpgradeView();
    GetVersionClick();
    RomPath = RomFilePath(programDir, PlotState.ModelCode, FirmwareMajor);
    m_view.fileHint = RomPath;
    const FirmwareFile file = ReadFirmwareFile(RomPath);
    m_fileValid = file.valid;
    if (file.valid) {
        FileVersionMajor = file.major;
        FileVersionMinor = file.minor;
        m_view.fileVersion = VersionText(file.major, file.minor);
    } else {
        m_view.fileVersion = Text("brakPliku");
    }
    // Without a whole firmware file there is nothing to upgrade with.
    m_view.upgradeEnabled = UpgradeOk && m_fileValid && FirmwareMajor != 0 && FirmwareMinor != 0 &&
                            FirmwareMajor < 10 && FirmwareAtLeast(1, 2);
    Changed();
}

bool FirmwareUpgrade::ButtonUpgradeClick()
{
    // The button stays off while the upgrade runs. It comes back on after a refusal or a failure.
    m_view.upgradeEnabled = false;
    m_view.status = Text("TrwaAktualizacja");
    Changed();
    UpgradeOk = true;
    // The file at 1.5 gives 105 and the controller at 2.1 gives 201, so the operator must answer
    // Yes to the downgrade. Equal versions go on without a question.
    if (VersionNumber(FileVersionMajor, FileVersionMinor) < VersionNumber(FirmwareMajor, FirmwareMinor) &&
        AskBeforeDiscarding(Text("downgrade"), MessageButtons::YesCancel) != mrYes) {
        m_view.upgradeEnabled = true;
        m_view.status.clear();
        Changed();
        return false;
    }
    // Write, verify, then version read, each only while UpgradeOk still holds.
    WrtieProgramClick(false);
    if (UpgradeOk)
        VerifyProgramClick();
    if (UpgradeOk)
        GetVersionClick();
    if (!UpgradeOk) {
        m_view.upgradeEnabled = true;
        Changed();
        return false;
    }
    ShowMessageBox(Text("aktualizacjaOK1") + "\r\n\r\n" + Text("aktualizacjaOK2") + "\r\n" + Text("aktualizacjaOK3"),
                   false);
    return true;
}
