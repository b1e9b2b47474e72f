/*
 * Exercises the main window's open command in serial, transverse, independent-wire and plain
 * modes, and the program's own file dialog. SetUp builds fresh forms and replaces the file chooser
 * with a lambda that answers from a list while recording each question's title and folder. Open
 * then drives FileOpenItemClick and flushes deferred deletes, so Jobs() reflects the windows left
 * standing. Each test picks its mode through the "Mode" settings index before opening, and checks
 * message boxes through the scripted presenter's lists.
 */
#include "app/CommandLine.h"
#include "app/Globals.h"
#include "app/MainStatus.h"
#include "app/Settings.h"
#include "app/SettingsFiles.h"
#include "app/Translator.h"
#include "app/ui/Forms.h"
#include "app/ui/MainForm.h"
#include "job/ui/MDIChild.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/TestApp.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
// An HPGL square: initialise, select pen 1, lift to the origin, then draw round a 4000-unit square
// back to the origin.
const QByteArray kSquare = "IN;SP1;PU0,0;PD4000,0,4000,4000,0,4000,0,0;PU;";

// The open command with the file dialog answered from a list: each question's
// title is kept, and an empty answer is a cancelled dialog.
class OpenFilesTest : public ::testing::Test {
protected:
    // The application exists before any widget is made, and settings and command line are reset
    // before the forms are created, so each test starts from the same state.
    void SetUp() override
    {
        App();
        setenv("LC_ALL", "C", 1);
        Settings().Reset();
        SetCommandLine({});
        ASSERT_TRUE(CreateForms());
        boxes.shown.clear();  // the settings file a fresh program folder lacks
        // The third argument is ignored; several questions in one open take the answers in order,
        // and once the list runs dry every further question is cancelled.
        MainForm->ChooseFileToOpen = [this](const QString& title, const QString& folder, const QString&) {
            titles << title;
            folders << folder;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
    }
    // The global is nulled after deletion so the next test's setup finds no dangling pointer.
    void TearDown() override
    {
        DestroyForms();
        delete Interfejs;
        Interfejs = nullptr;
    }

    // Answers are replaced, not appended, so unused answers from an earlier open are dropped;
    // windows closed with deleteLater during the open are destroyed before Jobs() is read.
    void Open(const QStringList& files)
    {
        answers = files;
        MainForm->FileOpenItemClick();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QList<TMDIChild*> Jobs() const { return MainForm->JobWindows(); }

    TempProgramDir dir;
    ScriptedPresenter boxes;
    QStringList answers, titles, folders;
};
}  // namespace

// Choosing 2.plt opens 1, 2 and 10: notes.plt has no number and 3.dxf is another type. The order
// is numeric, 10, 2, 1, where an alphabetical order would put 10 before 2.
TEST_F(OpenFilesTest, SerialModeOpensTheNumberedFilesOfTheFolderHighestFirst)
{
    QDir().mkpath(dir.File("serial"));
    for (const char* name : {"serial/1.plt", "serial/2.plt", "serial/10.plt", "serial/notes.plt", "serial/3.dxf"})
        dir.Write(name, kSquare);
    Settings().SetItemIndex("Mode", 2);
    Open({dir.File("serial/2.plt")});
    const QList<TMDIChild*> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_EQ(jobs[0]->Job().SerialIndex, 10);
    EXPECT_EQ(jobs[1]->Job().SerialIndex, 2);
    EXPECT_EQ(jobs[2]->Job().SerialIndex, 1);
    EXPECT_TRUE(jobs[0]->windowTitle().endsWith("10.plt"));
    EXPECT_EQ(Gcf.OpenFolder, QDir::cleanPath(dir.File("serial")));
    EXPECT_TRUE(boxes.shown.empty());

    // The next open starts from the folder remembered, and replaces the series.
    Open({dir.File("serial/1.plt")});
    // The second question starts in the folder the first open stored in OpenFolder.
    EXPECT_EQ(folders.last(), Gcf.OpenFolder);
    // Still three windows: the earlier series was closed, not added to.
    EXPECT_EQ(Jobs().size(), 3);

    // A chosen drawing outside the series is not opened, and the status bar says why.
    Open({dir.File("serial/notes.plt")});
    EXPECT_EQ(Jobs().size(), 3);
    // The status bar text is the translated message, a space and the bare file name.
    EXPECT_EQ(MainStatusText(), Tr("Main_window", "seriaBezNumeru") + " notes.plt");
}

// Mode 5 finds wing_bok.plt beside wing.plt, so one question (for the front) opens both windows.
TEST_F(OpenFilesTest, TransverseModeOpensTheFrontAndItsSideDrawing)
{
    Settings().SetItemIndex("Mode", 5);
    const QString wing = dir.Write("wing.plt", kSquare);
    const QString wingSide = dir.Write("wing_bok.plt", kSquare);
    Open({wing});
    QList<TMDIChild*> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 2) << "the side drawing beside it is opened at once";
    EXPECT_EQ(titles, QStringList{Tr("Main_window", "VeOtworzPrzedni")});
    EXPECT_EQ(jobs[0]->windowTitle(), wing + "   " + Tr("Control", "KeyFront.caption"));
    EXPECT_EQ(jobs[1]->windowTitle(), wingSide + "   " + Tr("Control", "VeKeyBack.caption"));
    EXPECT_EQ(jobs[0]->Job().SideDrawing, 0);
    EXPECT_EQ(jobs[1]->Job().SideDrawing, 1);
    EXPECT_EQ(jobs[1]->Job().SerialIndex, 1);
    EXPECT_EQ(MainForm->FrontWindow, jobs[0]);
    EXPECT_GT(jobs[0]->parentWidget()->height(), jobs[0]->parentWidget()->width() / 4) << "tiled side by side";

    // A new front drawing without a companion: the pair goes, and the side
    // drawing is asked for next.
    const QString tail = dir.Write("tail.plt", kSquare);
    // No tail_bok.plt exists, so the second answer, rudder.plt, answers the side question.
    const QString tailSide = dir.Write("rudder.plt", kSquare);
    titles.clear();
    Open({tail, tailSide});
    jobs = Jobs();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(titles, (QStringList{Tr("Main_window", "VeOtworzPrzedni"), Tr("Main_window", "VeOtworzBoczny")}));
    EXPECT_EQ(jobs[0]->windowTitle(), tail + "   " + Tr("Control", "KeyFront.caption"));
    EXPECT_EQ(jobs[1]->Job().SideDrawing, 1);
    EXPECT_EQ(MainForm->SideWindow, jobs[1]);

    // Cancelling the question for the side drawing leaves the front alone.
    Open({dir.Write("fin.plt", kSquare)});
    // The list holds only fin.plt, so the side question gets an empty answer: the earlier pair is
    // gone and the new front stays alone.
    EXPECT_EQ(Jobs().size(), 1);
}

// Mode 4 splits the drawing by pen: pen 4 draws a 0 to 4000 square, pen 3 a 500 to 3000 square
// inside it.
TEST_F(OpenFilesTest, IndependentWiresSplitTheDrawingByPenAndMergeIntoOneMixWindow)
{
    Settings().SetItemIndex("Mode", 4);
    const QString both = dir.Write("both.plt",
                                   "IN;SP4;PU0,0;PD4000,0,4000,4000,0,4000,0,0;PU;"
                                   "SP3;PU500,500;PD3000,500,3000,3000,500,3000,500,500;PU;");
    Open({both});
    // Queued events run before counting, since the per-pen windows are expected to be closed
    // already.
    QApplication::processEvents();
    const QList<TMDIChild*> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1) << "FRONT and BACK closed";
    EXPECT_EQ(jobs[0]->windowTitle(), both + " Mix");
    const TJob& mix = jobs[0]->Job();
    EXPECT_TRUE(mix.TwoProfile);
    ASSERT_EQ(mix.FigureList.size(), 2u);
    const tfigura& front = *mix.FigureList[0];
    const tfigura& back = *mix.FigureList[1];
    EXPECT_EQ(front.Pen, 4);
    EXPECT_EQ(back.Pen, 3);
    ASSERT_GE(front.Points.size(), 5u);
    // Both squares are five points, a lift and four draws, so the two profiles have equal lengths.
    EXPECT_EQ(front.Points.size(), back.Points.size());
    // Each figure follows its own pen: only the green square has its corner at 4000, 4000.
    EXPECT_NE(std::find(front.Points.begin(), front.Points.end(), TFigPoint{4000, 4000}), front.Points.end());
    EXPECT_EQ(std::find(back.Points.begin(), back.Points.end(), TFigPoint{4000, 4000}), back.Points.end());
    // The width comes from the larger, pen-4 square.
    EXPECT_EQ(mix.JobWidth, 4000);
    EXPECT_TRUE(boxes.shown.empty());

    // Only pen 3 is used, so there is no front figure: nothing opens, and the box is captioned
    // with the file name.
    const QString redOnly = dir.Write("red.plt", "IN;SP3;PU0,0;PD3000,0,3000,3000,0,3000,0,0;PU;");
    boxes.shown.clear();
    Open({redOnly});
    EXPECT_TRUE(Jobs().isEmpty());
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, Tr("Main_window", "RouzyjZielonyDlaFrontu"));
    EXPECT_EQ(boxes.shown.back().caption, "red.plt");
}

// Upper-case .PLT is accepted, while a .hpgl extension and a file that does not exist are refused
// with one box each and the open window untouched.
TEST_F(OpenFilesTest, OnlyDrawingsOpenWhateverTheCaseOfTheirExtension)
{
    const QString upper = dir.Write("DRAWING.PLT", kSquare);
    Open({upper});
    ASSERT_EQ(Jobs().size(), 1);
    EXPECT_EQ(Jobs()[0]->Job().InputFileType, 1);
    EXPECT_TRUE(boxes.shown.empty());

    for (const QString& refused : {dir.Write("drawing.hpgl", kSquare), dir.File("missing.plt")}) {
        boxes.shown.clear();
        Open({refused});
        EXPECT_EQ(Jobs().size(), 1) << refused.toStdString();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, Tr("Universal", "zbioruNieMoznaOtworzyc") + refused);
    }
}

TEST_F(OpenFilesTest, TheDialogNamesTheDrawingsAndListsThemInAnyCase)
{
    for (const char* name : {"DRAWING.PLT", "part.dxf", "Wing.Plt", "notes.txt"})
        dir.Write(name, kSquare);
    // With no chooser set, the open command shows a real QFileDialog, examined below.
    MainForm->ChooseFileToOpen = nullptr;  // the program's own dialog
    QStringList filters, listed;
    // Zero-delay timer: it fires from inside the dialog's event loop, since OpenFiles blocks
    // there; a missing dialog fails the test and closes whatever modal is up so nothing hangs.
    QTimer::singleShot(0, [&] {
        auto* dialog = MainForm->findChild<QFileDialog*>();
        if (!dialog) {
            ADD_FAILURE() << "no file dialog of the program's own";
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            return;
        }
        filters = dialog->nameFilters();
        auto* model = dialog->findChild<QFileSystemModel*>();
        const QModelIndex folder = model->index(dir.Path());
        // The folder is read on the model's own thread, its few files in one
        // batch: once the drawings are listed, the text file has been seen
        // too. The limit only ends a test that would wait for ever.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(folder) >= 3; }, 60000));
        for (int row = 0; row < model->rowCount(folder); ++row)
            listed << model->fileName(model->index(row, 0, folder));
        dialog->reject();
    });
    // The dialog is rejected, so nothing opens.
    MainForm->OpenFiles(dir.Path(), false);
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[0], Tr("Universal", "wszystkiePliki") + " (*.plt *.dxf)");
    EXPECT_EQ(filters[1], Tr("Universal", "plikPLT") + " (*.plt)");
    EXPECT_EQ(filters[2], Tr("Universal", "plikDXF2D") + " (*.dxf)");
    listed.sort();
    // Filtering ignores case: DRAWING.PLT and Wing.Plt are listed, notes.txt is not.
    EXPECT_EQ(listed, QStringList({"DRAWING.PLT", "Wing.Plt", "part.dxf"}));
    EXPECT_TRUE(Jobs().isEmpty());
}
