/*
 * Builds the machine's Qt windows and ties them to their models. TfUsb owns the HID bus and a USB
 * link on it, and TTransArm reports whether the cut streams. Tster lays out the control panel and
 * wires it to a ControlPanel model and a PanelInput handler. Widget signals and every filtered key
 * and mouse event go to those two. The panel calls back into ShowPanel, which copies its View into
 * the widgets with signals blocked, so that copy never looks like an operator's move.
 * m_lastInputMs, set by the event filter, feeds the panel's link check.
 */
#include "machine/ui/MachineForms.h"

#include "app/CommandLine.h"
#include "app/MainStatus.h"
#include "app/Settings.h"
#include "app/Translator.h"
#include "app/Globals.h"
#include "app/WholeFile.h"
#include "machine/CutOwner.h"
#include "machine/SimulatedMachine.h"
#include "machine/UsbLink.h"
#include "machine/WireSelection.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>


// With no bus given, the program's own HID bus on the clock is used. The link is made in the body,
// once m_bus is set, because it takes the bus by reference.
TfUsb::TfUsb(QWidget* parent, MachineClock& clock, std::unique_ptr<HidBus> bus)
    : PlainForm("TfUsb", parent), m_bus(bus ? std::move(bus) : ProgramHidBus(clock))
{
    // The link's status texts go straight to the main status bar.
    m_link = std::make_unique<UsbLink>(*m_bus, clock, [](const QString& text) { SetMainStatusText(text); });
}

// The link goes before the bus whose devices it holds open.
TfUsb::~TfUsb() { m_link.reset(); }

// Only reads the link's flag; nothing is searched for here.
bool TfUsb::MachineFound() const { return m_link->MachineFoundFlag(); }

TTransArm::TTransArm(QWidget* parent, Machine& machine) : PlainForm("TTransArm", parent), m_machine(machine) {}

TTransArm::~TTransArm() = default;

// The form keeps no state of its own: running means the machine's cut is streaming.
bool TTransArm::Running() const { return m_machine.Cut().Streaming(); }

namespace {
// The direction buttons in the order of JogButton, with their glyphs' files
// and the marks they show without them.
struct JogButtonInfo {
    // The button's object name.
    const char* name;
    // The glyph's file in the Ikony folder. It is null for the two spindle buttons, which keep
    // their mark.
    const char* icon;
    // The arrow shown as text while no glyph is loaded.
    const char* mark;
};
// Indexed by JogButton's value: eventFilter and ShowPanel cast the index back to JogButton, so
// this order must match the enum's. The loops index it up to m_jog.size(), which therefore must
// not pass 12.
constexpr JogButtonInfo kJogButtons[12] = {
    {"kul", "Arrow66c_UL_red.bmp", "\u2196"}, {"ku", "Arrow66c_U_red.bmp", "\u2191"},
    {"kur", "Arrow66c_UR_red.bmp", "\u2197"}, {"kl", "Arrow66c_L_red.bmp", "\u2190"},
    {"kr", "Arrow66c_R_red.bmp", "\u2192"},   {"kdl", "Arrow66c_DL_red.bmp", "\u2199"},
    {"kd", "Arrow66c_D_red.bmp", "\u2193"},   {"kdr", "Arrow66c_DR_red.bmp", "\u2198"},
    {"kwu", nullptr, "\u21bb"},               {"kwd", nullptr, "\u21ba"},
    {"ksl", "Arrow66c_L_green.bmp", "\u25c0"}, {"ksr", "Arrow66c_R_green.bmp", "\u25b6"}};
// A strip of four glyphs side by side, cut up in LoadButtonIcons.
constexpr const char* kHeaterIcon = "Led_off_on_66c_x4.bmp";
constexpr const char* kStopIcon = "StopMK3.bmp";

// The six buttons with a horizontal part: left, right and the four diagonals. ShowPanel enables
// them by xButtonsEnabled, and all the others by idleControlsEnabled.
bool MovesX(JogButton b)
{
    switch (b) {
    case JogButton::kl:
    case JogButton::kr:
    case JogButton::kul:
    case JogButton::kur:
    case JogButton::kdl:
    case JogButton::kdr: return true;
    default: return false;
    }
}

// Parented to the form, so Qt deletes it with the form.
QGroupBox* Group(const QString& title, QWidget* parent) { return new QGroupBox(title, parent); }
}  // namespace

Tster::Tster(QWidget* parent, Machine& machine, AxisOffsetRefs offsets)
    : PlainForm("Tster", parent),
      m_panel(std::make_unique<ControlPanel>(machine, Settings(), HasSwitch("noXside"), offsets)),
      m_input(std::make_unique<PanelInput>(machine, Settings(), *m_panel)),
      m_clock(machine.Clock())
{
    // A modeless window kept above the others, so the main window stays usable while the panel
    // shows.
    setWindowTitle(Tr("Control", "caption"));
    setModal(false);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Must come before the callbacks below and before ShowPanel, which use the widget pointers it
    // sets.
    BuildControls();

    // The panel's three window hooks: whether the form is the active window, whether input came
    // recently, and what to do when the link is lost.
    m_panel->SetWindow({[this] { return isActiveWindow(); },
                        [this] {
                            // m_lastInputMs stays -1 until the first key or mouse event, so no
                            // input counts as recent. For example, input at 5000 ms stays recent
                            // until 5000 + kLinkIntervalMs.
                            return m_lastInputMs >= 0 &&
                                   m_clock.NowMs() - m_lastInputMs < ControlPanel::kLinkIntervalMs;
                        },
                        [this] {
                            // Said where it stays: the operator sees why the panel went.
                            close();
                            SetMainStatusText(Tr("Control", "ploterBrakLacznosci"));
                        }});
    // Every change the panel reports redraws the whole form from its View.
    m_panel->SetChanged([this] { ShowPanel(); });
    PanelInputWindow window;
    window.clearFocus = [this] {
        if (QWidget* focus = focusWidget())
            focus->clearFocus();
    };
    // Each toggle shows the hidden panel, or hides the shown one.
    window.toggleUpgradePanel = [this] { pUpgradeFirmware->setVisible(pUpgradeFirmware->isHidden()); };
    window.toggleServicePanel = [this] { pSerwis->setVisible(pSerwis->isHidden()); };
    window.showMoveWindow = [this] {
        // The sub-windows are null until SetSubWindows sets them; until then these shortcuts do
        // nothing.
        if (m_moveWindow)
            m_moveWindow->ShowModalOk();
    };
    window.showBasePoints = [this] {
        if (m_basePoints)
            m_basePoints->ShowModalOk();
    };
    m_input->SetWindow(std::move(window));
    // Create and SetCurrentScale come before ApplyLayout and the touch check, which both read the
    // panel's Layout.
    m_panel->Create();
    m_panel->SetCurrentScale();
    ApplyLayout();
    if (m_panel->Layout().touchPanel)
        ApplyTouchLayout();
    // The first fill of the labels, boxes and sliders.
    ShowPanel();
}

// A jog still running when the panel goes is stopped first.
Tster::~Tster() { m_input->FocusLost(); }

// The pointers are not owned, and any of them may be null. Each use checks for null first.
void Tster::SetSubWindows(PlainForm* moveWindow, PlainForm* basePoints, PlainForm* upgrade)
{
    m_moveWindow = moveWindow;
    m_basePoints = basePoints;
    m_upgrade = upgrade;
}

// Places a new label, parented to the form, in the given cell of the grid, spanning the given
// number of columns.
QLabel* Tster::NewLabel(QGridLayout* grid, int row, int column, int span)
{
    auto* label = new QLabel(this);
    grid->addWidget(label, row, column, 1, span);
    return label;
}

// Grid rows from the top: 0 holds the positions; 1 and 2 hold the pad, the rotary groups and the
// heating group; 3 to 5 the sliders; 6 the buttons; 7 the version; 8 and 9 the hidden panels. The
// fixed size constraint sizes the window to its contents, so showing or hiding a panel resizes it.
void Tster::BuildControls()
{
    auto* main = new QGridLayout(this);
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Positions of the three carriages, each with its wire box.
    GroupBox1 = Group(Tr("Control", "groupBox1.caption"), this);
    auto* positions = new QVBoxLayout(GroupBox1);
    // One carriage row: box, caption, X, its value, Y, its value. Only the side carriage hands out
    // its X caption, so ApplyLayout can hide it with the side's X value.
    auto carriage = [&](QWidget*& panel, QLabel*& caption, QCheckBox*& box, QLabel*& x, QLabel*& y,
                        const char* captionKey, QLabel** xCaption) {
        panel = new QWidget(GroupBox1);
        auto* grid = new QGridLayout(panel);
        grid->setContentsMargins(0, 0, 0, 0);
        caption = new QLabel(Tr("Control", captionKey), panel);
        box = new QCheckBox(panel);
        auto* xLabel = new QLabel("X", panel);
        if (xCaption)
            *xCaption = xLabel;
        x = new QLabel(panel);
        y = new QLabel(panel);
        x->setMinimumWidth(70);
        y->setMinimumWidth(70);
        grid->addWidget(box, 0, 0);
        grid->addWidget(caption, 0, 1);
        grid->addWidget(xLabel, 0, 2);
        grid->addWidget(x, 0, 3);
        grid->addWidget(new QLabel("Y", panel), 0, 4);
        grid->addWidget(y, 0, 5);
        positions->addWidget(panel);
    };
    carriage(pWspFront, LFront, KeyFront, wmxf, wmyf, "KeyFront.caption", nullptr);
    carriage(pWspBack, LBack, KeyBack, wmxb, wmyb, "RoKeyBack.caption", nullptr);
    carriage(pWspSide, LSide, KeySide, wmxp, wmyp, "VeKeyBack.caption", &lSideX);
    main->addWidget(GroupBox1, 0, 0, 1, 3);

    // The direction buttons around STOP.
    auto* pad = new QGridLayout;
    // The buttons take no focus, so a click leaves keyboard focus where it was for the panel's
    // keys.
    for (size_t i = 0; i < m_jog.size(); ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(kJogButtons[i].name);
        b->setText(QString::fromUtf8(kJogButtons[i].mark));
        b->setMinimumSize(44, 44);
        b->setFocusPolicy(Qt::NoFocus);
        m_jog[i] = b;
    }
    // Only these eight buttons get a tooltip; the four diagonals have none.
    const std::pair<JogButton, const char*> hints[] = {
        {JogButton::kl, "kl.Hint"},   {JogButton::kr, "kr.Hint"},   {JogButton::ku, "ku.Hint"},
        {JogButton::kd, "kd.Hint"},   {JogButton::kwd, "kwd.Hint"}, {JogButton::kwu, "kwu.Hint"},
        {JogButton::ksl, "ksl.Hint"}, {JogButton::ksr, "ksr.Hint"}};
    for (const auto& [button, key] : hints)
        JogButtonOf(button)->setToolTip(Tr("Control", key));
    kstop = new QToolButton(this);
    kstop->setText("STOP");
    kstop->setMinimumSize(44, 44);
    kstop->setFocusPolicy(Qt::NoFocus);
    // A 3×3 grid with STOP in the middle cell.
    pad->addWidget(JogButtonOf(JogButton::kul), 0, 0);
    pad->addWidget(JogButtonOf(JogButton::ku), 0, 1);
    pad->addWidget(JogButtonOf(JogButton::kur), 0, 2);
    pad->addWidget(JogButtonOf(JogButton::kl), 1, 0);
    pad->addWidget(kstop, 1, 1);
    pad->addWidget(JogButtonOf(JogButton::kr), 1, 2);
    pad->addWidget(JogButtonOf(JogButton::kdl), 2, 0);
    pad->addWidget(JogButtonOf(JogButton::kd), 2, 1);
    pad->addWidget(JogButtonOf(JogButton::kdr), 2, 2);
    main->addLayout(pad, 1, 0, 2, 1);

    // The rotary axes: two buttons and the angle each.
    auto rotary = [&](QGroupBox*& group, const char* key, JogButton first, JogButton second, QLabel*& angle,
                      int column) {
        group = Group(Tr("Configuration", key), this);
        auto* grid = new QGridLayout(group);
        grid->addWidget(JogButtonOf(first), 0, 0);
        grid->addWidget(JogButtonOf(second), 0, 1);
        angle = NewLabel(grid, 1, 0, 2);
        main->addWidget(group, 1, column);
    };
    rotary(GroupWrzeciono, "stolikswitch.Item0", JogButton::kwu, JogButton::kwd, wmw, 1);
    rotary(GroupStolik, "stolikswitch.Item1", JogButton::ksl, JogButton::ksr, wms, 2);

    // Heating: the heater button, the wire's state, the current and the tension.
    GroupPower = Group(Tr("Control", "GroupPower.Caption"), this);
    auto* power = new QGridLayout(GroupPower);
    k_zalwyl = new QToolButton(GroupPower);
    // Checkable, so its pressed state can show the heater as on. ShowPanel sets that state from
    // the view.
    k_zalwyl->setCheckable(true);
    k_zalwyl->setText("I/O");
    k_zalwyl->setMinimumSize(44, 44);
    k_zalwyl->setFocusPolicy(Qt::NoFocus);
    k_zalwyl->setToolTip(Tr("Control", "k_zalwyl.Hint"));
    power->addWidget(k_zalwyl, 0, 0);
    stan_drutu = NewLabel(power, 0, 1);
    stan_drutu->setStyleSheet("color: red");
    main->addWidget(GroupPower, 2, 1, 1, 2);

    // The speed, the heater current and the tension: a slider and its value each.
    auto sliderGroup = [&](QGroupBox*& group, const QString& title, QSlider*& slider, int minimum, int maximum,
                           QLabel*& value, int row) {
        group = Group(title, this);
        auto* grid = new QGridLayout(group);
        slider = new QSlider(Qt::Horizontal, group);
        slider->setRange(minimum, maximum);
        grid->addWidget(slider, 0, 0);
        value = NewLabel(grid, 0, 1);
        value->setMinimumWidth(50);
        main->addWidget(group, row, 0, 1, 3);
        return grid;
    };
    // The speed runs from 20 to 3000. The 100 here holds only until the first ShowPanel sets the
    // view's position.
    sliderGroup(Szybkosc, Tr("Control", "szybkosc"), VScroll, 20, 3000, speedlabel, 3);
    VScroll->setValue(100);
    QGridLayout* current =
        sliderGroup(BoxAmper, Tr("Control", "BoxAmper.Caption") + "  [ A ]", PScroll, 0, 40, PowerLabel, 4);
    // The heater's real power is shown under its slider; ShowPanel sets its range and colour.
    gRealPower2 = new QProgressBar(BoxAmper);
    gRealPower2->setTextVisible(false);
    current->addWidget(gRealPower2, 1, 0);
    lRealPower = NewLabel(current, 1, 1);
    sliderGroup(NaciagBox, Tr("Control", "NaciagBox.Caption") + "  [ N ]", ScrollNaciag, 0, 100, LabelNaciag, 5);

    auto* buttons = new QHBoxLayout;
    Bazuj = new QPushButton(Tr("Control", "bazuj.caption"), this);
    Base = new QPushButton(Tr("Control", "base.Caption"), this);
    keyprzesun = new QPushButton(Tr("Control", "keyprzesun.caption"), this);
    sbWyrownajBackToFront = new QPushButton("B\u2192F", this);
    sbWyrownajBackToFront->setToolTip(Tr("Control", "sbWyrownajBackToFront.Hint"));
    zamknij = new QPushButton(Tr("Control", "zamknij.caption"), this);
    // No button becomes the dialog's default, so Enter presses none of them.
    for (QPushButton* b : {Bazuj, Base, keyprzesun, sbWyrownajBackToFront, zamknij}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    main->addLayout(buttons, 6, 0, 1, 3);
    lWersjaARMa = new QLabel(this);
    main->addWidget(lWersjaARMa, 7, 0, 1, 3);

    // The hidden panels: the firmware (Alt+E) and the service (Ctrl+Shift+Alt+F12).
    pUpgradeFirmware = new QWidget(this);
    auto* upgrade = new QHBoxLayout(pUpgradeFirmware);
    btnUpgrade = new QPushButton(Tr("Control", "btnUpgrade.caption"), pUpgradeFirmware);
    btnRestoreEPROM = new QPushButton(Tr("Control", "btnRestoreEPROM.caption"), pUpgradeFirmware);
    upgrade->addWidget(btnUpgrade);
    upgrade->addWidget(btnRestoreEPROM);
    pUpgradeFirmware->hide();
    main->addWidget(pUpgradeFirmware, 8, 0, 1, 3);
    pSerwis = new QWidget(this);
    auto* service = new QGridLayout(pSerwis);
    chwilowa = new QProgressBar(pSerwis);
    // Starts at 1, not 0, unlike the other bars.
    chwilowa->setRange(1, 3000);
    chwilowa->setTextVisible(false);
    service->addWidget(chwilowa, 0, 0);
    chwilowaLabel = NewLabel(service, 0, 1);
    LabelNaciagRzeczywisty = NewLabel(service, 1, 0);
    UsbError = NewLabel(service, 1, 1);
    // The diagnostics the status timer keeps: motion, job, START, STOP, heater.
    pTestowy = new QWidget(pSerwis);
    auto* diagnostics = new QGridLayout(pTestowy);
    // The names are also the boxes' texts. Their order matches the view's flags in ShowPanel.
    const char* names[] = {"cbSbRun", "cbSbWork", "cbSbZadanieStartu", "cbSbZadanieStopu", "cbSbPower"};
    for (size_t i = 0; i < m_diagnostics.size(); ++i) {
        m_diagnostics[i] = new QCheckBox(names[i], pTestowy);
        // Shown only: the operator can't change them.
        m_diagnostics[i]->setEnabled(false);
        diagnostics->addWidget(m_diagnostics[i], 0, static_cast<int>(i));
    }
    lSelPwr = NewLabel(diagnostics, 1, 0, 2);
    lSelSpeed = NewLabel(diagnostics, 1, 2, 2);
    lValPwr = NewLabel(diagnostics, 1, 4);
    service->addWidget(pTestowy, 2, 0, 1, 2);
    pSerwis->hide();
    main->addWidget(pSerwis, 9, 0, 1, 3);

    // The wire boxes.
    const std::pair<QCheckBox*, ControlPanel::WireBox> boxes[] = {{KeyFront, ControlPanel::WireBox::Front},
                                                                  {KeyBack, ControlPanel::WireBox::Back},
                                                                  {KeySide, ControlPanel::WireBox::Side}};
    // clicked fires only on the operator's click, never on setChecked, so ShowPanel's updates
    // don't echo back to the panel. The redraw then shows the selection as the panel left it.
    for (const auto& [box, which] : boxes)
        connect(box, &QCheckBox::clicked, this, [this, which = which](bool checked) {
            m_panel->SetWireBox(which, checked);
            ShowPanel();
        });
    // The sliders: the operator's moves only, not the panel showing its model.
    connect(VScroll, &QSlider::valueChanged, this, [this](int v) { m_panel->VScrollChange(v); });
    connect(PScroll, &QSlider::valueChanged, this, [this](int v) { m_panel->PScrollChange(v); });
    // A drag sends the tension once, on release.
    connect(ScrollNaciag, &QSlider::sliderReleased, this, [this] { m_panel->NaciagEditExit(ScrollNaciag->value()); });
    // While the slider is held, changes are skipped and the release sends them. Keys and page
    // clicks change the value without holding the slider, so they are sent at once.
    connect(ScrollNaciag, &QSlider::valueChanged, this, [this](int v) {
        if (!ScrollNaciag->isSliderDown())
            m_panel->NaciagEditExit(v);
    });
    connect(k_zalwyl, &QToolButton::clicked, this, [this] { m_panel->k_zalwylClick(); });
    // The joystick's heater button clicks the heater button.
    m_panel->SetHeaterClick([this] { m_panel->k_zalwylClick(); });
    connect(sbWyrownajBackToFront, &QPushButton::clicked, this, [this] { m_panel->sbWyrownajBackToFrontClick(); });
    connect(kstop, &QToolButton::clicked, this, [this] { m_panel->Operations().kstopClick(); });
    connect(Bazuj, &QPushButton::clicked, this, [this] { m_panel->Operations().bazujClick(); });
    connect(Base, &QPushButton::clicked, this, [this] { m_input->BaseClick(); });
    connect(keyprzesun, &QPushButton::clicked, this, [this] { m_input->keyprzesunClick(); });
    connect(zamknij, &QPushButton::clicked, this, &QWidget::close);
    connect(btnUpgrade, &QPushButton::clicked, this, [this] {
        if (m_upgrade)
            m_upgrade->ShowModalOk();
    });
    connect(btnRestoreEPROM, &QPushButton::clicked, this,
            [this] { m_panel->Operations().btnRestoreEPROMClick(ProgramDir); });

    // Key preview: the panel sees every key before its controls.
    installEventFilter(this);
    // Filters the form and every child that exists now. A widget added later is not filtered, so
    // this must stay the last step.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

// Runs at construction and on each activation of the window. Layout settings changed while the
// panel was in the background therefore show the next time it comes up.
void Tster::ApplyLayout()
{
    const TsterLayout layout = m_panel->Layout();
    sbWyrownajBackToFront->setVisible(layout.alignButton);
    // Without wire boxes, the front and back captions and the whole side row go too.
    for (QWidget* w : std::initializer_list<QWidget*>{LBack, LFront, KeyBack, KeyFront, pWspSide})
        w->setVisible(layout.wireBoxes);
    pWspBack->setVisible(layout.backPanel);
    NaciagBox->setVisible(layout.tensionPanel);
    GroupWrzeciono->setVisible(layout.spindleGroup);
    lSideX->setVisible(layout.sideX);
    wmxp->setVisible(layout.sideX);
    // Tension is capped to the layout's maximum.
    ScrollNaciag->setMaximum(layout.tensionMax);
    lWersjaARMa->setText(layout.armVersion);
}

// Touch layout: a bold 10-point font, 70×70 buttons and taller sliders. Icons are loaded only in
// this layout.
void Tster::ApplyTouchLayout()
{
    QFont big = font();
    big.setPointSize(10);
    big.setBold(true);
    setFont(big);
    for (QWidget* panel : {pWspFront, pWspBack, pWspSide})
        panel->setMinimumSize(300, 50);
    for (QCheckBox* box : {KeyFront, KeyBack, KeySide})
        box->setStyleSheet("QCheckBox::indicator { width: 30px; height: 30px; }");
    for (QLabel* label : findChildren<QLabel*>())
        label->setMinimumHeight(20);
    GroupWrzeciono->setMinimumHeight(140);
    GroupStolik->setMinimumSize(200, 140);
    for (QToolButton* b : m_jog)
        b->setFixedSize(70, 70);
    k_zalwyl->setFixedSize(70, 70);
    kstop->setFixedSize(70, 70);
    for (QGroupBox* g : {Szybkosc, BoxAmper})
        g->setMinimumHeight(75);
    for (QSlider* slider : {VScroll, PScroll})
        slider->setMinimumHeight(45);
    setMinimumWidth(628);
    LoadButtonIcons();
}

// Icons are all or nothing: every file is checked first, so the buttons never end up with some
// glyphs and some marks.
void Tster::LoadButtonIcons()
{
    const QString folder = ProgramDir + "Ikony/";
    QStringList files = {kHeaterIcon, kStopIcon};
    for (const JogButtonInfo& b : kJogButtons)
        if (b.icon)
            files << b.icon;
    for (const QString& file : files)
        if (!QFileInfo::exists(folder + file))
            return;  // one missing glyph leaves every button as it is
    // The colour of a glyph's bottom left corner is transparent. Read as
    // any file beside the program: a pipe in a glyph's place never holds
    // the panel's creation.
    auto load = [&](const char* file) {
        QPixmap pixmap;
        InputFile in(folder + file);
        if (in.open(QIODevice::ReadOnly))
            pixmap.loadFromData(in.readAll());
        const QImage image = pixmap.toImage();
        if (!image.isNull())
            pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, image.height() - 1)));
        return pixmap;
    };
    auto glyph = [&](QToolButton* button, const char* file) {
        // The icon takes the glyph's own size.
        const QPixmap pixmap = load(file);
        button->setIcon(QIcon(pixmap));
        button->setIconSize(pixmap.size());
    };
    for (size_t i = 0; i < m_jog.size(); ++i)
        if (kJogButtons[i].icon)
            glyph(m_jog[i], kJogButtons[i].icon);
    glyph(kstop, kStopIcon);
    kstop->setText(QString());
    // The heater's strip holds four glyphs: off, disabled, pressed, on.
    const QPixmap strip = load(kHeaterIcon);
    // Each state is a quarter of the strip: a 264-pixel strip gives 66-pixel glyphs at x = 0, 66
    // and 198. The third glyph, at x = 132, is not used.
    const int w = strip.width() / 4;
    QIcon heater;
    heater.addPixmap(strip.copy(0, 0, w, strip.height()), QIcon::Normal, QIcon::Off);
    heater.addPixmap(strip.copy(w, 0, w, strip.height()), QIcon::Disabled, QIcon::Off);
    heater.addPixmap(strip.copy(3 * w, 0, w, strip.height()), QIcon::Normal, QIcon::On);
    k_zalwyl->setIcon(heater);
    k_zalwyl->setIconSize(QSize(w, strip.height()));
    // Only buttons that got an icon lose their text; the spindle buttons, with no file, keep their
    // arrows.
    for (QToolButton* b : m_jog)
        if (!b->icon().isNull())
            b->setText(QString());
    k_zalwyl->setText(QString());
}

// Sees the events of the form and of every child filtered in BuildControls.
bool Tster::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        // Activation also reaches each child, so only the form's own event starts the panel, once
        // per activation.
        if (watched == this) {
            m_panel->Activate();
            m_input->Activated();
            ApplyLayout();
        }
        break;
    case QEvent::WindowDeactivate:
        if (watched == this) {
            // Input goes first, so a running jog stops before the panel is deactivated.
            m_input->FocusLost();
            m_panel->PanelDeactivated();
            m_panel->Deactivate();
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Each key and mouse event refreshes the time the panel's link check reads.
        m_lastInputMs = m_clock.NowMs();
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        const KeyShift shift{mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::AltModifier),
                             mods.testFlag(Qt::ControlModifier)};
        // The keypad flag lets keypad keys map to their own codes.
        const int code = PanelKeyCode(key->key(), mods.testFlag(Qt::KeypadModifier));
        // A key a control ignores comes here again from its parent: the
        // panel's handling of it is idempotent, its own keys stop at the first.
        const bool own = event->type() == QEvent::KeyPress ? m_input->KeyDown(code, shift, key->isAutoRepeat())
                                                           : m_input->KeyUp(code, shift, key->isAutoRepeat());
        if (own)
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        m_lastInputMs = m_clock.NowMs();
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button on a jog button counts. A press on a disabled button is ignored,
        // but a release always goes through, so a jog that started can always end. The last
        // argument is true only when the left button is the only one held.
        for (size_t i = 0; i < m_jog.size(); ++i) {
            if (watched != m_jog[i] || mouse->button() != Qt::LeftButton)
                continue;
            if (event->type() == QEvent::MouseButtonPress) {
                if (m_jog[i]->isEnabled())
                    m_input->ButtonDown(static_cast<JogButton>(i), mouse->buttons() == Qt::LeftButton);
            } else {
                m_input->ButtonUp(static_cast<JogButton>(i));
            }
        }
        break;
    }
    case QEvent::MouseMove: m_lastInputMs = m_clock.NowMs(); break;
    default: break;
    }
    // Every event, handled or not, goes on to the base filter unless a key was swallowed above.
    return PlainForm::eventFilter(watched, event);
}

// Hiding the form stops a running jog, just as losing activation does.
void Tster::hideEvent(QHideEvent* event)
{
    m_input->FocusLost();
    PlainForm::hideEvent(event);
}

// Signals are blocked while values are set, so this copy of the model never reaches the panel as
// the operator's input.
void Tster::ShowPanel()
{
    // The wire boxes follow the program's wire selection, not the panel's view.
    const TsterModel& wires = WireSelection();
    const TsterView& view = m_panel->View();
    const std::pair<QCheckBox*, bool> boxes[] = {
        {KeyFront, wires.KeyFront}, {KeyBack, wires.KeyBack}, {KeySide, wires.KeySide}};
    for (const auto& [box, checked] : boxes) {
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
        box->setEnabled(view.idleControlsEnabled);
    }
    const std::pair<QLabel*, const QString*> labels[] = {
        {wmxf, &view.wmxf}, {wmyf, &view.wmyf}, {wmxb, &view.wmxb}, {wmyb, &view.wmyb},
        {wmxp, &view.wmxp}, {wmyp, &view.wmyp}, {wms, &view.wms}, {wmw, &view.wmw},
        {stan_drutu, &view.stan_drutu}, {speedlabel, &view.speedlabel}, {PowerLabel, &view.PowerLabel},
        {lRealPower, &view.lRealPower}, {LabelNaciag, &view.LabelNaciag},
        {LabelNaciagRzeczywisty, &view.LabelNaciagRzeczywisty}, {UsbError, &view.UsbError},
        {chwilowaLabel, &view.chwilowaLabel}, {lSelPwr, &view.lSelPwr}, {lSelSpeed, &view.lSelSpeed},
        {lValPwr, &view.lValPwr}};
    for (const auto& [label, text] : labels)
        label->setText(*text);
    const bool diagnostics[] = {view.cbSbRun, view.cbSbWork, view.cbSbZadanieStartu, view.cbSbZadanieStopu,
                                view.cbSbPower};
    for (size_t i = 0; i < m_diagnostics.size(); ++i)
        m_diagnostics[i]->setChecked(diagnostics[i]);
    if (!view.GroupBox1Caption.isEmpty())
        GroupBox1->setTitle(view.GroupBox1Caption);
    if (!view.GroupStolikCaption.isEmpty())
        GroupStolik->setTitle(view.GroupStolikCaption);
    if (!view.SzybkoscCaption.isEmpty())
        Szybkosc->setTitle(view.SzybkoscCaption);

    for (size_t i = 0; i < m_jog.size(); ++i)
        m_jog[i]->setEnabled(MovesX(static_cast<JogButton>(i)) ? view.xButtonsEnabled : view.idleControlsEnabled);
    for (QWidget* w : std::initializer_list<QWidget*>{k_zalwyl, Bazuj, keyprzesun})
        w->setEnabled(view.idleControlsEnabled);
    sbWyrownajBackToFront->setEnabled(view.sbWyrownajBackToFrontEnabled);
    {
        const QSignalBlocker quiet(k_zalwyl);
        k_zalwyl->setChecked(view.heaterOn);
    }
    {
        const QSignalBlocker quiet(VScroll);
        // The maximum is never below the slider's minimum of 20, so the range can't invert.
        VScroll->setMaximum(std::max(20, view.VScrollMax));
        VScroll->setValue(view.VScrollPosition);
        VScroll->setSingleStep(view.VScrollSmallStep);
        VScroll->setPageStep(view.VScrollLargeStep);
    }
    {
        const QSignalBlocker quiet(PScroll);
        PScroll->setMaximum(view.PScrollMax);
        PScroll->setValue(view.PScrollPosition);
    }
    // Not while the operator holds the slider, so the panel never pulls it out of the hand.
    if (!ScrollNaciag->isSliderDown()) {
        const QSignalBlocker quiet(ScrollNaciag);
        ScrollNaciag->setValue(view.ScrollNaciagPosition);
    }
    // At least 1: a PScrollMax of 0 gives a range of 0 to 1. The value is then clamped into that
    // range.
    gRealPower2->setMaximum(std::max(1, view.PScrollMax));
    gRealPower2->setValue(std::clamp(view.gRealPower2, 0, gRealPower2->maximum()));
    // Red when the view flags the real power, green otherwise.
    gRealPower2->setStyleSheet(view.gRealPowerRed ? "QProgressBar::chunk { background: #ff0000; }"
                                                  : "QProgressBar::chunk { background: #00ff00; }");
    chwilowa->setValue(view.chwilowa);
}
