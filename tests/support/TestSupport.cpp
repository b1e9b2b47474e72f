/*
 * Helpers for tests. A message presenter installs itself for its lifetime and answers questions
 * from a queue. A temporary program folder is pointed to by ProgramDir, and a translator is built
 * over it. A named pipe guards a read that could hang. An HPGL polygon drawing is generated. Each
 * scoped helper saves the global it replaces when built and puts it back when destroyed.
 */
#include "tests/support/TestSupport.h"

#include "app/CommandLine.h"
#include "app/Globals.h"
#include "app/Translator.h"

#include <QFile>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

ScriptedPresenter::ScriptedPresenter() : m_previous(CurrentMessagePresenter()) { SetMessagePresenter(this); }

ScriptedPresenter::~ScriptedPresenter() { SetMessagePresenter(m_previous); }

void ScriptedPresenter::Show(const MessageRequest& request) { shown.push_back(request); }

// Every question is recorded. Answers are taken from the front of the queue, and Cancel is
// returned once it is empty.
int ScriptedPresenter::Ask(const MessageRequest& request)
{
    asked.push_back(request);
    if (answers.empty())
        return mrCancel;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

QString ShippedLanguageFile(const QString& code)
{
    return QString(PELV_PROGRAM_DIR) + "Pelvartonix_" + code + ".xml";
}

TempProgramDir::TempProgramDir(bool withLanguageFiles) : m_previous(ProgramDir)
{
    EXPECT_TRUE(m_dir.isValid());
    ProgramDir = Path();
    if (!withLanguageFiles)
        return;
    for (const char* code : {"US", "PL"})
        EXPECT_TRUE(QFile::copy(ShippedLanguageFile(code), File(QString("Pelvartonix_") + code + ".xml")));
}

TempProgramDir::~TempProgramDir() { ProgramDir = m_previous; }

QString TempProgramDir::Path() const { return m_dir.path() + "/"; }

QString TempProgramDir::Write(const QString& name, const QByteArray& content) const
{
    QFile file(File(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return file.fileName();
}

ScopedTranslator::ScopedTranslator(const QString& lang) : m_previous(Interfejs)
{
    const QStringList saved = CommandLineParameters();
    SetCommandLine({lang});
    // m_dir is a member constructed before this body runs, so ProgramDir already points at the
    // copied language files. Only the language code is on the command line while the translator is
    // built; the caller's parameters are restored afterwards.
    Interfejs = new tInterfejs(1);
    SetCommandLine(saved);
    EXPECT_TRUE(Interfejs->Loaded);
}

ScopedTranslator::~ScopedTranslator()
{
    delete Interfejs;
    Interfejs = m_previous;
}

// Font and platform libraries keep caches for the life of the process; they are
// not leaks of the program.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

bool ReturnsWithoutAWriter(const QString& path, const std::function<void()>& read)
{
    const QByteArray native = QFile::encodeName(path);
    EXPECT_EQ(mkfifo(native.constData(), 0600), 0) << native.constData();
    std::mutex m;
    std::condition_variable cv;
    bool done = false, helped = false;
    // Leaves at once if read returns within the minute. Otherwise it retries every 100 ms, because
    // a non-blocking open for writing fails while no reader has the pipe open.
    std::thread writer([&] {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, std::chrono::minutes(1), [&] { return done; }))
            return;
        // Whatever waits has the pipe open for reading by now, or soon will.
        while (!done) {
            const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                helped = true;
            }
            cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
    });
    read();
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_one();
    writer.join();
    // True only if the writer never had to open the pipe.
    return !helped;
}

std::string HpglPolygon(int sides, double cx, double cy, double r)
{
    // The pen goes up to (cx + r, cy), then down through each vertex. The last vertex, at angle
    // 2π, closes on the start. With 4 sides around (0, 0) and r 10, the result is
    // "PU10,0;PD0,10,-10,0,0,-10,10,0;PU;".
    std::string s = "PU" + std::to_string(int(cx + r)) + "," + std::to_string(int(cy)) + ";PD";
    for (int i = 1; i <= sides; ++i) {
        const double a = 2 * M_PI * i / sides;
        s += std::to_string(int(std::lround(cx + r * std::cos(a)))) + "," +
             std::to_string(int(std::lround(cy + r * std::sin(a))));
        s += i == sides ? ";" : ",";
    }
    return s + "PU;";
}
