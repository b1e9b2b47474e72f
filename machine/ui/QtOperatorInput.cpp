#include "machine/ui/QtOperatorInput.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWindow>

#include <algorithm>

QtOperatorInput::QtOperatorInput()
{
    m_releaseTimer.setSingleShot(true);
    connect(&m_releaseTimer, &QTimer::timeout, this, [this] { SettleRelease(); });
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    app->installEventFilter(this);
    // The event loop waits for the operator again: whatever the waits took
    // and no wait asked for is stale now.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_taken.clear(); });
}

QtOperatorInput::~QtOperatorInput() = default;

PendingInput QtOperatorInput::TakePending()
{
    if (m_taken.empty()) {
        // Timers and sockets stay where they are; input arriving now meets
        // the filter below and goes no further.
        m_taking = true;
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers);
        m_taking = false;
    }
    if (m_taken.empty())
        return PendingInput::None;
    const PendingInput next = m_taken.front();
    m_taken.pop_front();
    return next;
}

void QtOperatorInput::LetWindowsPaint()
{
    if (m_painting)
        return;
    // The input comes along with the painting, in its order, and is taken
    // below: input the window system kept back for after the sleep would act
    // then, and would lose its auto-repeat marks on the way.
    m_painting = true;
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers);
    m_painting = false;
    m_opened.clear();
}

bool QtOperatorInput::OpenedWhilePainting(QObject* receiver) const
{
    // Input and closes come to the widgets or to their window-system window.
    const auto* widget = qobject_cast<QWidget*>(receiver);
    const QObject* window = widget ? widget->window() : receiver;
    return std::any_of(m_opened.begin(), m_opened.end(), [window](const QPointer<QWidget>& w) {
        return w && (w == window || w->windowHandle() == window);
    });
}

namespace {
// A key's release and the press behind it stamped with the same time: the
// two halves of one repeat of a held key.
bool RepeatPair(const QKeyEvent& release, const QKeyEvent& press)
{
    return press.timestamp() == release.timestamp() && press.key() == release.key() &&
           press.nativeScanCode() == release.nativeScanCode();
}

// The operator's own doing (not a move of the mouse): it comes after a release
// held back, so that release was the key's own.
bool EndsARepeatPair(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin: return true;
    default: return false;
    }
}
}  // namespace

bool QtOperatorInput::TakesNow(QObject* receiver) const
{
    return m_taking || (m_painting && !OpenedWhilePainting(receiver));
}

bool QtOperatorInput::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (event == m_resending)
        return QObject::eventFilter(watched, event);
    if (m_painting && !m_taking && type == QEvent::Show) {
        // A box of a queued call runs its own loop inside the painting: the
        // operator must be able to answer it.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
            m_opened.emplace_back(widget);
    }
    if (m_release && EndsARepeatPair(type)) {
        auto* key = type == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
        if (key && RepeatPair(*m_release->event, *key)) {
            // The release held back was half of this repeat: neither half
            // is a new press or a release of the key.
            m_release.reset();
            m_releaseTimer.stop();
            if (TakesNow(watched)) {
                m_taken.push_back(PendingInput::Other);
                return true;
            }
            if (!key->isAutoRepeat()) {
                QKeyEvent repeat(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                                 key->nativeVirtualKey(), key->nativeModifiers(), key->text(), true, key->count(),
                                 key->device());
                repeat.setTimestamp(key->timestamp());
                m_resending = &repeat;
                QCoreApplication::sendEvent(watched, &repeat);
                m_resending = nullptr;
                return true;
            }
            return QObject::eventFilter(watched, event);
        }
        SettleRelease();
    }
    if (type == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A release the window system stamped, not marked as a repeat: held
        // back until it is known whether a press of the same time follows.
        if (!key->isAutoRepeat() && key->timestamp() != 0) {
            m_release = HeldRelease{watched, std::unique_ptr<QKeyEvent>(key->clone()), TakesNow(watched)};
            m_releaseTimer.start(kRepeatPairMs);
            return true;
        }
    }
    if (m_painting && !m_taking && type == QEvent::Close && !OpenedWhilePainting(watched)) {
        // A close asked for meanwhile is refused: the window stays for the
        // wait's end, and the operator asks again.
        event->ignore();
        return true;
    }
    if (TakesNow(watched) && Take(event))
        return true;
    return QObject::eventFilter(watched, event);
}

void QtOperatorInput::SettleRelease()
{
    m_releaseTimer.stop();
    if (!m_release)
        return;
    HeldRelease held = std::move(*m_release);
    m_release.reset();
    // Taken by a wait, or settled in the middle of one: counted, never acted
    // on later.
    if (held.taken || m_taking || m_painting) {
        ReleaseTaken();
        m_taken.push_back(PendingInput::Release);
        return;
    }
    if (!held.receiver)
        return;
    m_resending = held.event.get();
    QCoreApplication::sendEvent(held.receiver, held.event.get());
    m_resending = nullptr;
}

bool QtOperatorInput::Take(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // A held key repeating is no new press: it aborts nothing.
        m_taken.push_back(static_cast<QKeyEvent*>(event)->isAutoRepeat() ? PendingInput::Other
                                                                         : PendingInput::Abort);
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_taken.push_back(static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton ? PendingInput::Abort
                                                                                      : PendingInput::Other);
        return true;
    case QEvent::ShortcutOverride:
        // Taken as the key's own, so that no shortcut fires; the key press
        // that follows is the operator's input.
        event->accept();
        return true;
    case QEvent::KeyRelease:
        // An auto-repeated release is no release: the key is still held.
        if (static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            m_taken.push_back(PendingInput::Other);
            return true;
        }
        [[fallthrough]];
    case QEvent::MouseButtonRelease:
        // Counted now, as it is dropped, not when the wait gets to it.
        ReleaseTaken();
        m_taken.push_back(PendingInput::Release);
        return true;
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        m_taken.push_back(PendingInput::Other);
        return true;
    default:
        return false;
    }
}

void PaintingClock::Sleep(int ms)
{
    // Only the interface thread paints; short polls paint at most this often.
    constexpr int kPaintEveryMs = 40;
    const QCoreApplication* app = QCoreApplication::instance();
    if (ms <= 0 || !app || QThread::currentThread() != app->thread()) {
        m_time.Sleep(ms);
        return;
    }
    const int64_t end = m_time.NowMs() + ms;
    for (;;) {
        if (!m_lastPaint || m_time.NowMs() - *m_lastPaint >= kPaintEveryMs) {
            m_input.LetWindowsPaint();
            m_lastPaint = m_time.NowMs();
        }
        const int64_t left = end - m_time.NowMs();
        if (left <= 0)
            break;
        m_time.Sleep(static_cast<int>(std::min<int64_t>(left, kPaintEveryMs)));
    }
}
