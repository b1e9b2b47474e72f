/*
 * Tests the folder picker TfDlgDir and the about box TAboutBox without showing any real message
 * box: a ScriptedPresenter records each box, and ScopedTranslator supplies the texts compared
 * through Tr. The folder fixture points each dialog at a fresh temporary folder, answers its name
 * prompt from a queue and counts beeps through the dialog's own hook. The about-box fixture
 * attaches simulated controllers with fixed limits, counters and firmware, so every Activate reads
 * its rows from whichever machine is attached at that moment.
 */
#include "app/CommandLine.h"
#include "app/Globals.h"
#include "app/Translator.h"
#include "app/Units.h"
#include "app/ui/AppForms.h"
#include "app/ui/FolderDialog.h"
#include "machine/SimulatedController.h"
#include "tests/support/SimulatedLink.h"
#include "tests/support/TestMachine.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/TestApp.h"

#include <QDir>
#include <QEventLoop>
#include <QTest>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

namespace {
class FolderDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(tmp.isValid());
        // Normalised so that the root + "/name" strings built by the tests can be compared
        // directly with the paths the dialog reports.
        root = QDir::cleanPath(tmp.path());
    }
    // The dialog with the temporary folder selected and the input box answered
    // from `names` (cancelled once they run out).
    std::unique_ptr<TfDlgDir> Dialog()
    {
        auto d = std::make_unique<TfDlgDir>();
        d->ProposedName = "proposed";
        // The prompt receives the name it will offer (the proposed one first, then each refused
        // one), which is recorded in offered; once the queue is empty it answers false, which ends
        // the asking.
        d->AskFolderName = [this](QString& name) {
            offered.push_back(name);
            if (names.empty())
                return false;
            name = names.front();
            names.pop_front();
            return true;
        };
        d->Beep = [this] { ++beeps; };
        // Selecting the root is what enables Save and New folder; a dialog without this call has
        // both disabled.
        d->GoToFolder(root);
        return d;
    }
    QStringList Entries() const { return QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    ScopedTranslator tr;
    ScriptedPresenter boxes;
    QTemporaryDir tmp;
    QString root;
    std::deque<QString> names;
    QStringList offered;
    int beeps = 0;
};

TEST_F(FolderDialogTest, RefusedNamesAreAskedAgainWithTheForbiddenCharacters)
{
    auto d = Dialog();
    // The slash is forbidden and the empty name is refused too; the queue then runs out, so this
    // gives two error boxes and three offers.
    names = {"a/b", ""};
    d->btnNewFolder->click();
    // Both messages end with the same line: the translated notice followed by the literal list of
    // forbidden characters.
    const QString tail = "\r\n\r\n" + Tr("SelectFolder", "msgZnakiNiedozwolone") + " :  " + R"(\/:*?"<>|)";
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, Tr("SelectFolder", "msgNiepoprawnaNazwaFolderu") + "\r\n\r\na/b" + tail);
    EXPECT_EQ(boxes.shown[1].text, Tr("SelectFolder", "msgNiepoprawnaNazwaFolderu") + "\r\n\r\n" + tail);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(offered, QStringList({"proposed", "a/b", ""})) << "each time with the name refused";
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_EQ(d->SelectedFolder(), root);
}

TEST_F(FolderDialogTest, ExistingFolderIsOnlyReportedANewOneIsMadeAndSelected)
{
    ASSERT_TRUE(QDir(root).mkdir("old"));
    auto d = Dialog();
    names = {"old"};
    d->btnNewFolder->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, Tr("SelectFolder", "folderJuzIstnieje") + "\r\n" + root + "/old");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Entries(), QStringList({"old"}));
    EXPECT_EQ(d->SelectedFolder(), root);

    boxes.shown.clear();
    names = {"new"};
    d->btnNewFolder->click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Entries(), QStringList({"new", "old"}));
    EXPECT_EQ(d->SelectedFolder(), root + "/new");
    EXPECT_EQ(beeps, 1);
}

// The tree fills itself folder by folder after it is shown; the preselected
// folder is still in sight when it has, and when the folder's two hundred
// rows are sorted (the last of them read first is sorted to the end).
TEST_F(FolderDialogTest, ThePreselectedFolderIsScrolledIntoSight)
{
    // Zero-padded to three digits so that name order equals number order: f000..f199, with the
    // target f199 on row 199.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(QDir(root).mkdir(QString("f%1").arg(i, 3, 10, QChar('0'))));
    const QString target = root + "/f199";
    TfDlgDir d;
    d.InitialFolder = target;
    QTreeView* tree = d.ShellTreeView1;
    QAbstractItemModel* model = tree->model();
    // The folders are read on a thread of the model's own: the test waits for
    // the step it needs, the sort of the whole folder (the limit only ends a
    // test that would wait for ever).
    QEventLoop sorted;
    // layoutChanged also fires for partial sorts; quitting only when the current folder's parent
    // holds all 200 rows waits for the whole folder.
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &sorted, [&] {
        if (model->rowCount(tree->currentIndex().parent()) == 200)
            sorted.quit();
    });
    // exit(1) makes exec return nonzero, so a folder that is never read fails the assertion below
    // instead of hanging the run.
    QTimer::singleShot(60000, &sorted, [&] { sorted.exit(1); });
    d.show();
    ASSERT_EQ(sorted.exec(), 0) << "the folder was never read and sorted";
    // What the dialog queued on the sort runs now, and nothing else: the
    // model's later news (other folders in /tmp come and go) would move the
    // rows again.
    auto dialogsQueue = [&d] { QCoreApplication::sendPostedEvents(&d, QEvent::MetaCall); };
    dialogsQueue();
    ASSERT_EQ(d.SelectedFolder(), target);
    EXPECT_EQ(tree->currentIndex().row(), 199);
    auto inSight = [tree] { return tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())); };
    EXPECT_TRUE(inSight()) << "in sight, not left where the tree opened";

    // Whichever event came last above, a sort that moves the folder out of
    // sight is followed.
    model->sort(0, Qt::DescendingOrder);
    dialogsQueue();
    EXPECT_EQ(tree->currentIndex().row(), 0);
    EXPECT_TRUE(inSight()) << "followed to the top";
}

TEST_F(FolderDialogTest, NothingToChooseOrMakeWithoutASelection)
{
    // Never pointed at a folder, so there is no selection.
    TfDlgDir fresh;
    EXPECT_FALSE(fresh.btnZapisz->isEnabled());
    EXPECT_FALSE(fresh.btnNewFolder->isEnabled());
    auto d = Dialog();
    EXPECT_TRUE(d->btnZapisz->isEnabled());
    d->ShellTreeView1->clearSelection();
    EXPECT_FALSE(d->btnZapisz->isEnabled());
    EXPECT_FALSE(d->btnNewFolder->isEnabled());
}

TEST_F(FolderDialogTest, SelectFolderGivesTheFolderOnChooseAndFalseOnCancel)
{
    // The zero timer fires inside SelectFolder's modal loop; it checks that the title and button
    // caption passed in reached the dialog before it clicks.
    auto press = [](bool choose) {
        QTimer::singleShot(0, [choose] {
            auto* d = qobject_cast<TfDlgDir*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), "Where to");
            EXPECT_EQ(d->btnZapisz->text(), "Pick");
            (choose ? d->btnZapisz : d->btnAnuluj)->click();
        });
    };
    QString folder = "untouched";
    press(false);
    // On cancel the output argument keeps its old value.
    EXPECT_FALSE(SelectFolder("Where to", "Pick", root, "run", folder));
    EXPECT_EQ(folder, "untouched");
    press(true);
    EXPECT_TRUE(SelectFolder("Where to", "Pick", root, "run", folder));
    EXPECT_EQ(folder, root);
}

class AboutBoxTest : public MachineWorldTest {
protected:
    void SetUp() override
    {
        App();
        MachineWorldTest::SetUp();
        CurrentLengthUnit = 0;
        DealerBrandName.clear();  // the translator's US country chose one
    }
    void TearDown() override
    {
        DealerBrandName.clear();
        MachineWorldTest::TearDown();
    }
    // A controller of the model, the machine talking to it.
    void Plug(const QString& model)
    {
        // Numbers chosen so each row can be traced: counter1 125 minutes shows as 2 hours 5 min,
        // counter2 12345 is shown ungrouped, and firmware 3 and 7 read "3.7".
        SimulatedMachineSetup setup;
        setup.modelCode = model;
        setup.frontLimitX = 1200;
        setup.frontLimitY = 800;
        setup.sideLimitX = 900;
        setup.sideLimitY = 500;
        setup.machineWidth = 650;
        setup.counter1 = 125;
        setup.counter2 = 12345;
        setup.firmwareMajor = 3;
        setup.firmwareMinor = 7;
        // Each Plug replaces the link; earlier controllers stay in sims.
        links.clear();
        sims.push_back(std::make_unique<SimulatedController>(t.clock, setup));
        links.push_back(std::make_unique<SimulatedLink>(*sims.back()));
        t.machine.SetLink(*links.back());
    }
    QList<QLabel*> Values(const TAboutBox& box) const
    {
        return {box.prod, box.model, box.obszarFront, box.obszarSide, box.szerokosc, box.przebieg, box.ilpl,
                box.ARMwersja};
    }

    ScopedTranslator tr;
    // Declared before t because the test machine is built on this link, so without Plug the
    // machine has no controller.
    NoMachineLink none;
    TestMachine t{none};
    std::vector<std::unique_ptr<SimulatedController>> sims;
    std::vector<std::unique_ptr<SimulatedLink>> links;
};

TEST_F(AboutBoxTest, WithoutAMachineEveryValueReadsNoData)
{
    // An attached machine without a controller and a null machine pointer must both read "no data"
    // in all eight rows.
    for (Machine* m : {&t.machine, static_cast<Machine*>(nullptr)}) {
        TAboutBox box(nullptr, m);
        box.Activate();
        for (QLabel* value : Values(box))
            EXPECT_EQ(value->text(), Tr("About", "brakDanych")) << value->objectName().toStdString();
        EXPECT_FALSE(box.szerokosc->isHidden());
    }
}

TEST_F(AboutBoxTest, MachineRowsFollowTheMachineAttachedAtEachActivation)
{
    Plug("Ky");
    TAboutBox box(nullptr, &t.machine);
    box.Activate();
    EXPECT_EQ(box.prod->text(), "Dravinor");
    EXPECT_EQ(box.model->text(), "Ky100");
    EXPECT_EQ(box.obszarFront->text(), "1200.0x800.0 mm");
    EXPECT_EQ(box.obszarSide->text(), "900.0x500.0 mm");
    EXPECT_EQ(box.szerokosc->text(), "650.0 mm");
    EXPECT_EQ(box.przebieg->text(), "2" + Tr("About", "godz") + "5 min.");
    EXPECT_EQ(box.ilpl->text(), "12345") << "in plain decimal, ungrouped";
    EXPECT_EQ(box.ARMwersja->text(), "3.7");
    EXPECT_FALSE(box.szerokosc->isHidden());
    EXPECT_FALSE(box.labelSzerokosc->isHidden());

    Plug("Ve");
    // With this model and option the side area shows only its Y limit of 500 and the width row and
    // its caption are hidden.
    SetCommandLine({"noXside"});
    box.Activate();
    EXPECT_EQ(box.model->text(), "Ve100");
    EXPECT_EQ(box.obszarSide->text(), "500.0 mm");
    EXPECT_TRUE(box.szerokosc->isHidden());
    EXPECT_TRUE(box.labelSzerokosc->isHidden());

    Plug("Ky");
    // Unit 1 shows inches: 650 / 25.4 = 25.59, 1200 / 25.4 = 47.2 and 800 / 25.4 = 31.5.
    CurrentLengthUnit = 1;
    box.Activate();
    EXPECT_FALSE(box.szerokosc->isHidden());
    EXPECT_EQ(box.szerokosc->text(), "25.59 in");
    EXPECT_EQ(box.obszarFront->text(), "47.2x31.5 in");
    {
        // The Polish translator changes only the decimal mark; the plate count stays ungrouped.
        ScopedTranslator polish("PL");
        box.Activate();
        EXPECT_EQ(box.obszarFront->text(), "47,2x31,5 in") << "the language's decimal comma";
        EXPECT_EQ(box.ilpl->text(), "12345");
    }
    CurrentLengthUnit = 0;
}

TEST_F(AboutBoxTest, DealerBrandHidesTheMakerAndBringsItsLogo)
{
    {
        TAboutBox box;
        EXPECT_FALSE(box.prod->isHidden());
        EXPECT_TRUE(box.pLogo->isHidden());
        EXPECT_TRUE(box.pLink->isHidden()) << "no web address is built in";
    }
    QImage logo(31, 17, QImage::Format_RGB32);
    logo.fill(Qt::red);
    // The logo is looked up in the program folder under the brand's name and shown at its own 31
    // by 17 size; the brand "OTHER" has no such file, so its box shows no logo yet still hides the
    // maker row.
    ASSERT_TRUE(logo.save(ProgramDir + "VOSKAR.bmp", "BMP"));
    DealerBrandName = "VOSKAR";
    TAboutBox box;
    EXPECT_TRUE(box.prod->isHidden());
    EXPECT_TRUE(box.Labelprod->isHidden());
    EXPECT_FALSE(box.pLogo->isHidden());
    EXPECT_EQ(box.dealer->pixmap().size(), QSize(31, 17));
    DealerBrandName = "OTHER";
    TAboutBox other;
    EXPECT_TRUE(other.pLogo->isHidden());
    EXPECT_TRUE(other.prod->isHidden());
}
}  // namespace
