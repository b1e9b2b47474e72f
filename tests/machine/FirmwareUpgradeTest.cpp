/*
 * Tests the firmware upgrade screen against a simulated controller, with a ROM file on disk at the
 * path derived from the identified model and major version. The fixture swaps in a fresh simulator
 * and link for each firmware version and builds a new FirmwareUpgrade bound to it. It then writes
 * the file and counts the command reports the simulator received. Each test calls Attach before
 * Rom or PlaceFile, and FormActivate before any click. The cases cover enabling the button, asking
 * before a downgrade, writing and verifying, refusing wrong-size files, a lost link, dumping,
 * reset and the erased-value check.
 */
#include "app/Globals.h"
#include "app/Translator.h"
#include "machine/FirmwareUpgrade.h"
#include "tests/support/ScriptedLink.h"
#include "tests/support/SimulatedLink.h"
#include "tests/support/TestMachine.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// A firmware image of the given version whose words are a pattern of their own.
QByteArray Image(uint16_t major, uint16_t minor, int words = kFirmwareProgramWords)
{
    // Layout is little-endian 16-bit words: major, minor, then the program words, so the default
    // size is 2 * (2 + kFirmwareProgramWords) bytes.
    QByteArray b;
    auto put = [&b](uint16_t w) {
        b.append(static_cast<char>(w & 0xFF));
        b.append(static_cast<char>(w >> 8));
    };
    put(major);
    put(minor);
    // Each word wraps to 16 bits, so the pattern does not repeat soon: i = 2 gives 15841, while i
    // = 10 gives 79193, which wraps to 13657.
    for (int i = 0; i < words; ++i)
        put(static_cast<uint16_t>(i * 7919u + 3u));
    return b;
}

// Must match the formula in Image so flash can be compared word by word; index 0 is the first
// program word after the two header words.
uint16_t ImageWord(int i) { return static_cast<uint16_t>(i * 7919u + 3u); }

class FirmwareUpgradeTest : public MachineWorldTest {
protected:
    void Attach(uint8_t major, uint8_t minor, const QString& model = "Ky")
    {
        // The machine is moved to the empty link before the old link is destroyed, and the old
        // link goes before the simulator it was built on is replaced.
        m.SetLink(none);
        link.reset();
        SimulatedMachineSetup s;
        s.firmwareMajor = major;
        s.firmwareMinor = minor;
        s.modelCode = model;
        sim = std::make_unique<SimulatedController>(clock, s);
        link = std::make_unique<SimulatedLink>(*sim);
        m.SetLink(*link);
        // Rom() builds its path from PlotState.ModelCode and FirmwareMajor, which the tests expect
        // to match the attached simulator after this call.
        IdentifyMachine(m);
        // The callback makes the current link search for the machine again; the reset test relies
        // on it.
        up = std::make_unique<FirmwareUpgrade>(m, [this] { link->FindMachineAgain(); });
    }
    // The first test pins the results: model "Ky" maps to folder Ro with the major version in the
    // name, while "Ve" has no number.
    QString Rom() const { return RomFilePath(ProgramDir, PlotState.ModelCode, FirmwareMajor); }
    void PlaceFile(const QByteArray& bytes)
    {
        // WriteOnly truncates, so a shorter file fully replaces a longer one left by an earlier
        // step.
        QDir().mkpath(QFileInfo(Rom()).absolutePath());
        QFile f(Rom());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    int Count(uint8_t letter, int sub) const
    {
        int n = 0;
        for (const auto& r : sim->Reports())
            n += r[0] == letter && (sub < 0 || r[1] == sub);
        return n;
    }

    ScopedTranslator translator;
    ScriptedPresenter boxes;
    // The upgrade runs no event loop: its sleeps block, as on the real clock.
    VirtualClock clock{VirtualClock::SleepMode::Blocks};
    ScriptedInput input;
    NoMachineLink none;
    // none, clock and input are declared before m because m is built from them; destruction runs
    // in reverse, so up, link and sim go before m.
    Machine m{none, clock, input};
    std::unique_ptr<SimulatedController> sim;
    std::unique_ptr<SimulatedLink> link;
    std::unique_ptr<FirmwareUpgrade> up;
};

TEST_F(FirmwareUpgradeTest, FilePathsAndTheUpgradeButtonFollowModelAndVersions)
{
    EXPECT_TRUE(RomFilePath("/p/", "Ve", 1).endsWith("ROM/Ve/Quormelt.rom"));
    EXPECT_TRUE(RomFilePath("/p/", "Ky", 1).endsWith("ROM/Ro/Quormelt81.rom"));
    EXPECT_TRUE(RomFilePath("/p/", "Ky", 2).endsWith("ROM/Ro/Quormelt162.rom"));

    struct Case {
        uint8_t major, minor;
        bool enabled;
    };
    // With a 2.2 file present, only device 1.2 among these enables the button; the device and file
    // versions are shown either way.
    for (const Case c : {Case{1, 1, false}, Case{0, 5, false}, Case{10, 3, false}, Case{1, 2, true}}) {
        Attach(c.major, c.minor);
        PlaceFile(Image(2, 2));
        up->FormActivate(ProgramDir);
        EXPECT_EQ(up->View().upgradeEnabled, c.enabled) << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(up->View().deviceVersion, QString("%1.%2").arg(c.major).arg(c.minor));
        EXPECT_EQ(up->View().fileVersion, "2.2");
        // Each case's path depends on its major version, so the file is removed to keep later
        // cases and tests clean.
        QFile::remove(Rom());
    }
    // No whole file: nothing to upgrade with.
    Attach(2, 2);
    up->FormActivate(ProgramDir);
    EXPECT_EQ(up->View().fileVersion, Tr("Upgrade_firmware", "brakPliku"));
    EXPECT_FALSE(up->View().upgradeEnabled);
    // Two bytes short is one missing word, which still counts as no usable file.
    PlaceFile(Image(2, 2).left(kFirmwareFileBytes - 2));
    up->FormActivate(ProgramDir);
    EXPECT_FALSE(up->View().upgradeEnabled);
}

TEST_F(FirmwareUpgradeTest, AnOlderFileAsksBeforeItReplacesTheProgram)
{
    struct Case {
        uint8_t fileMajor, fileMinor, devMajor, devMinor;
        bool asks;
    };
    // Versions compare numerically, major first: 1.10 is older than 2.2, and 2.2 is newer than
    // 1.10, so the last case runs without asking.
    for (const Case c : {Case{2, 0, 2, 1, true}, Case{1, 10, 2, 2, true}, Case{2, 2, 1, 10, false}}) {
        Attach(c.devMajor, c.devMinor);
        PlaceFile(Image(c.fileMajor, c.fileMinor));
        up->FormActivate(ProgramDir);
        boxes.asked.clear();
        const size_t before = sim->Reports().size();
        const bool done = up->ButtonUpgradeClick();  // Cancel when asked
        // When nothing is asked, true means the whole upgrade ran.
        EXPECT_EQ(done, !c.asks);
        EXPECT_EQ(boxes.asked.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            ASSERT_EQ(boxes.asked.size(), 1u);
            EXPECT_TRUE(boxes.asked[0].buttons == MessageButtons::YesCancel && boxes.asked[0].keepsWorkByDefault)
                << "Cancel, which keeps the controller's newer program, is the default button";
            EXPECT_EQ(sim->Reports().size(), before) << "nothing is sent after Cancel";
            EXPECT_TRUE(up->View().upgradeEnabled);
        }
        QFile::remove(Rom());
    }
}

TEST_F(FirmwareUpgradeTest, AFullUpgradeWritesTheFileIntoTheFlashAndVerifiesIt)
{
    Attach(2, 1);
    PlaceFile(Image(2, 3));
    up->FormActivate(ProgramDir);
    const size_t before = sim->Reports().size();
    ASSERT_TRUE(up->ButtonUpgradeClick());
    EXPECT_TRUE(up->UpgradeOk);
    for (int i = 0; i < kFirmwareProgramWords; ++i)
        ASSERT_EQ(sim->FlashWord(static_cast<size_t>(i)), ImageWord(i)) << i;
    // After the erase: one address command, then every word once.
    size_t lastAddress = 0;
    for (size_t i = before; i < sim->Reports().size(); ++i) {
        const auto& r = sim->Reports()[i];
        // The write phase starts at the last address command that is directly followed by a word
        // write.
        if (r[0] == 'S' && r[1] == 8 && (i + 1 < sim->Reports().size() && sim->Reports()[i + 1][1] == 10))
            lastAddress = i;
    }
    int words = 0;
    // Counts the unbroken run of word writes after that address command.
    for (size_t i = lastAddress + 1; i < sim->Reports().size() && sim->Reports()[i][1] == 10; ++i)
        ++words;
    EXPECT_EQ(words, kFirmwareProgramWords);
    // Count covers everything since Attach, so this means exactly one erase in the whole session.
    EXPECT_EQ(Count('S', 9), 1);
    EXPECT_EQ(up->View().verify, Tr("Upgrade_firmware", "WeryfikacjaOk"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(Tr("Upgrade_firmware", "aktualizacjaOK1") + "\r\n\r\n"));
    EXPECT_TRUE(boxes.asked.empty()) << "a newer file asks nothing";

    // The verify reads to the last word: one differing there fails it.
    ASSERT_TRUE(SendCommand(m, Bytes({'S', 8}) + Int32ToBytes(0x02000000 + kFirmwareProgramWords - 1)));
    ASSERT_TRUE(SendCommand(m, Bytes({'S', 10}) + Int32ToBytes(0)));
    ASSERT_NE(sim->FlashWord(kFirmwareProgramWords - 1), ImageWord(kFirmwareProgramWords - 1));
    up->VerifyProgramClick();
    EXPECT_EQ(up->View().verify, Tr("Upgrade_firmware", "WeryfikacjaBledy"));
    EXPECT_FALSE(up->UpgradeOk);

    // The same version again: no question, the upgrade runs.
    Attach(2, 3);
    up->FormActivate(ProgramDir);
    EXPECT_TRUE(up->ButtonUpgradeClick());
    EXPECT_TRUE(boxes.asked.empty());
}

TEST_F(FirmwareUpgradeTest, AStuckWordFailsTheVerificationAndAShortOrLongFileIsRefusedBeforeTheErase)
{
    Attach(2, 2);
    // The first word reads erased, the second is stuck at 0: no erase before
    // the write, which can only clear bits.
    ASSERT_TRUE(SendCommand(m, Bytes({'S', 9})));
    // With a blocking clock, this sleep lets simulated time pass after the erase before the writes
    // that follow.
    clock.Sleep(20000);
    ASSERT_TRUE(SendCommand(m, Bytes({'S', 8}) + Int32ToBytes(0x02000000)));
    ASSERT_TRUE(SendCommand(m, Bytes({'S', 10}) + Int32ToBytes(0xFFFF)));
    ASSERT_TRUE(SendCommand(m, Bytes({'S', 10}) + Int32ToBytes(0)));
    PlaceFile(Image(2, 3));
    up->FormActivate(ProgramDir);
    // The stuck word makes the write fail; no success box is shown.
    EXPECT_FALSE(up->ButtonUpgradeClick());
    EXPECT_EQ(up->View().verify, Tr("Upgrade_firmware", "WeryfikacjaBledy"));
    EXPECT_FALSE(up->UpgradeOk);
    EXPECT_TRUE(boxes.shown.empty());

    for (int words : {kFirmwareProgramWords - 1, kFirmwareProgramWords + 1}) {
        SCOPED_TRACE(words);
        PlaceFile(Image(2, 3, words));
        const int erases = Count('S', 9), writes = Count('S', 10);
        // Files one word short or one word long are refused before any erase or word write is
        // sent.
        up->WrtieProgramClick(true);
        EXPECT_EQ(Count('S', 9), erases);
        EXPECT_EQ(Count('S', 10), writes);
        EXPECT_FALSE(up->UpgradeOk);
    }
}

TEST_F(FirmwareUpgradeTest, ALostLinkEndsWriteAndDumpWithOneMessageAndKeepsTheFile)
{
    Attach(2, 2);
    PlaceFile(Image(2, 3));
    up->FormActivate(ProgramDir);
    up->SetChanged([this] {
        // SetChanged fires on each view change, so the link drops midway through the second step.
        if (up->View().ticked[1] && up->View().gauge == 50)
            link->SetPresent(false);
    });
    EXPECT_FALSE(up->ButtonUpgradeClick());
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(up->UpgradeOk);

    // The dump: a read that fails halfway leaves the file as it was.
    Attach(2, 2);
    const QByteArray original = Image(2, 3);
    PlaceFile(original);
    up->FormActivate(ProgramDir);
    boxes.shown.clear();
    up->SetChanged([this] {
        if (up->View().gauge == 50)
            link->SetPresent(false);
    });
    up->ReadProgramClick();
    EXPECT_EQ(boxes.shown.size(), 1u);
    QFile f(Rom());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
    f.close();

    // A version that can't be read is no version 0.0: no dump carries it.
    Attach(2, 2);
    up->FormActivate(ProgramDir);
    boxes.shown.clear();
    // Ten failing reads on the machine's id make the version read fail.
    link->Bus().FailReads(link->Bus().MachineId(), 10);
    EXPECT_FALSE(up->ReadProgramClick());
    EXPECT_EQ(boxes.shown.size(), 1u);
    // The global major keeps its earlier value, while the shown device version stays empty.
    EXPECT_EQ(FirmwareMajor, 2);
    EXPECT_TRUE(up->View().deviceVersion.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
}

TEST_F(FirmwareUpgradeTest, TheDumpWritesTheControllersProgramAndTheResetFindsItAgain)
{
    Attach(2, 2);
    up->FormActivate(ProgramDir);
    up->ReadProgramClick();
    const FirmwareFile dumped = ReadFirmwareFile(Rom());
    ASSERT_TRUE(dumped.valid);
    EXPECT_EQ(dumped.major, 2);
    // A word deep in the program shows the dump holds the controller's flash, not the file that
    // was placed.
    EXPECT_EQ(dumped.words[12345], sim->FlashWord(12345));

    const int hellos = sim->Hellos();
    // The reset goes through the Attach callback, so the link finds the machine again and the
    // version is read anew.
    up->ButtonResetClick();
    EXPECT_TRUE(sim->OnBus());
    EXPECT_TRUE(link->MachineFoundFlag());
    EXPECT_GT(sim->Hellos(), hellos);
    EXPECT_EQ(up->View().deviceVersion, "2.2");
}

// The erased test reads bytes 6..9 as one value: bytes 8..9 must be zero too.
TEST(FirmwareBlankTest, ErasedOnlyWhenTheWholeValueIs0xFFFF)
{
    ScriptedLink fake;
    VirtualClock clock;
    ScriptedInput input;
    Machine m(fake, clock, input);
    FirmwareUpgrade up(m, {});
    fake.Put32(17, 6, 0xFFFF);
    EXPECT_TRUE(up.IsBlanc());
    // 0x1FFFF has 0xFFFF in its low 16 bits but 1 in byte 8, so a check of only the low word would
    // wrongly call it erased.
    fake.Put32(17, 6, 0x1FFFF);
    EXPECT_FALSE(up.IsBlanc());
}
}  // namespace
