/*
 * Builds one control for every setting of the store, lays the controls out on four tab pages, and
 * keeps them in step with the store in both directions. Refresh copies each entry's value, range,
 * enabled and visible state into its control while m_refreshing is raised; the handlers wired in
 * Connect write the operator's changes back. m_bindings maps a setting name to its control, its
 * radio items and button group, and the labels that go with it. BuildControls must run before
 * BuildLayout, Translate and Connect, because they look controls up by name. Each showing takes a
 * snapshot of the store, which reject returns to; accept first commits what was typed. Settings
 * files are chosen through a replaceable chooser, so tests can skip the real dialog.
 */
#include "app/ui/SettingsDialog.h"

#include "app/CommandLine.h"
#include "app/Globals.h"
#include "app/MessageBoxes.h"
#include "app/Settings.h"
#include "app/SettingsFiles.h"
#include "app/Translator.h"
#include "app/Units.h"
#include "app/widgets/FloatEdit.h"
#include "machine/MachineState.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Opens a modal Qt file dialog built from the request. A save request accepts any name, while an
// open request accepts only an existing file. Returns the first selected path, or an empty string
// when the dialog is cancelled or nothing is selected.
QString RealFileDialog(QWidget* parent, const SettingsFileRequest& request)
{
    QFileDialog dialog(parent, request.title, request.folder, request.filter);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The suffix is set only when the request gives one. With the settings save request, a name
    // typed as "settings" comes back as "settings.vkf".
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// Every file request goes through this chooser. It is a function-local static, so it is built on
// first use. It starts as the real dialog and stays so until SetFileChooser replaces it.
SettingsFileChooser& FileChooser()
{
    static SettingsFileChooser chooser = RealFileDialog;
    return chooser;
}

// Settings files are ".vkf" files; the save dialog adds the extension.
const QString kSettingsFilter = QStringLiteral("Pelvartonix Config (*.vkf)");

// Runs f with the flag raised, so that signals of programmatic changes are not
// taken for the operator's.
template <typename F>
void Guarded(bool& flag, F f)
{
    // The old value is restored rather than cleared, so a guarded call made inside another keeps
    // the flag raised until the outermost call ends.
    const bool before = flag;
    flag = true;
    f();
    flag = before;
}

// Labels beside the edits are as high as an edit, so that the front and the
// side column of the cutting parameters line up row by row.
void MatchHeight(QWidget* w, int height) { w->setFixedHeight(height); }
}  // namespace

// Swaps in a new chooser and returns the old one, so the caller can put it back. An empty function
// restores the real dialog instead of leaving no chooser at all.
SettingsFileChooser TDlgkonfig::SetFileChooser(SettingsFileChooser chooser)
{
    SettingsFileChooser previous = FileChooser();
    FileChooser() = chooser ? std::move(chooser) : SettingsFileChooser(RealFileDialog);
    return previous;
}

// The order matters. BuildControls makes every bound control, BuildLayout places them and adds the
// labels and buttons, Translate finds widgets by object name, and Connect wires the bindings. Run
// in another order, these steps would meet bindings or widgets that do not exist yet.
TDlgkonfig::TDlgkonfig(QWidget* parent) : PlainForm("TDlgkonfig", parent)
{
    BuildControls();
    BuildLayout();
    Translate();
    Connect();

    // The store may change from anywhere (a settings file, another window):
    // the controls follow it.
    Settings().OnChanged = [this] { Refresh(); };
    // The store is prepared with the current machine facts before the first Refresh copies it into
    // the controls. The title shows the settings file in use.
    SettingsFormCreate(CurrentMachineFacts());
    setWindowTitle(Gcf.SettingsPath);
    Refresh();
}

TDlgkonfig::~TDlgkonfig()
{
    // The callback captures this, so it is cleared first; no later change of the store can then
    // call Refresh on a destroyed dialog.
    Settings().OnChanged = nullptr;
    SettingsFormDestroy();
}

// Uses find rather than at, so an unknown setting name gives nullptr instead of throwing.
QWidget* TDlgkonfig::Control(const char* setting) const
{
    const auto it = m_bindings.find(setting);
    return it == m_bindings.end() ? nullptr : it->second.control;
}

// Returns nullptr for an unknown setting and for an index outside 0..items-1. It also returns
// nullptr for any setting that is not a radio group, because such a binding has no items.
QRadioButton* TDlgkonfig::Item(const char* setting, int index) const
{
    const auto it = m_bindings.find(setting);
    if (it == m_bindings.end() || index < 0 || index >= it->second.items.size())
        return nullptr;
    return it->second.items[index];
}

// Labels are parented to the dialog and given an object name, so Translate can find them and set
// their text. Text is passed here only for labels that need no translation.
QLabel* TDlgkonfig::MakeLabel(const char* name, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Ties a label to a setting, so RefreshOne enables and hides the label together with the setting's
// control. at() throws for a name with no binding, so the control must be built first.
void TDlgkonfig::Companion(const char* setting, QWidget* label) { m_bindings.at(setting).companions << label; }

// Each button is named after the setting plus its index, for example "Mode0" to "Mode5" for the
// six work modes. The button ids equal the indexes, so idToggled reports the item index that the
// store expects.
QGroupBox* TDlgkonfig::MakeRadioGroup(const char* setting, int itemCount)
{
    auto* box = new QGroupBox(this);
    box->setObjectName(QString::fromLatin1(setting));
    auto* layout = new QVBoxLayout(box);
    Binding& b = m_bindings[setting];
    b.control = box;
    b.group = new QButtonGroup(box);
    for (int i = 0; i < itemCount; ++i) {
        auto* button = new QRadioButton(box);
        button->setObjectName(QString::fromLatin1(setting) + QString::number(i));
        b.group->addButton(button, i);
        b.items << button;
        layout->addWidget(button);
    }
    return box;
}

QCheckBox* TDlgkonfig::MakeCheckBox(const char* setting)
{
    auto* box = new QCheckBox(this);
    box->setObjectName(QString::fromLatin1(setting));
    m_bindings[setting].control = box;
    return box;
}

// Settings of kind FloatEditU get the unit-aware TFloatEditU, which RefreshOne later tells to
// apply the current unit. BuildControls calls this only for FloatEdit and FloatEditU, and the
// other kind gets a plain TFloatEdit.
NumericEdit* TDlgkonfig::MakeEdit(const char* setting)
{
    const SettingEntry& e = Settings().At(setting);
    NumericEdit* edit = nullptr;
    if (e.kind == SettingKind::FloatEditU)
        edit = new TFloatEditU(this);
    else
        edit = new TFloatEdit(this);
    edit->setObjectName(QString::fromLatin1(setting));
    m_bindings[setting].control = edit;
    return edit;
}

void TDlgkonfig::BuildControls()
{
    // Every setting of the store gets its control, whatever page shows it.
    for (const SettingEntry& e : Settings().Entries()) {
        switch (e.kind) {
        case SettingKind::RadioGroup:
            MakeRadioGroup(e.name, e.itemCount);
            break;
        case SettingKind::CheckBox:
            MakeCheckBox(e.name);
            break;
        case SettingKind::FloatEdit:
        case SettingKind::FloatEditU:
            MakeEdit(e.name);
            break;
        // A page step of 1 makes a click in the trough move one position. The bar's range is set
        // later, from the store, in RefreshOne.
        case SettingKind::ScrollBar: {
            auto* bar = new QScrollBar(Qt::Horizontal, this);
            bar->setObjectName(QString::fromLatin1(e.name));
            bar->setPageStep(1);
            m_bindings[e.name].control = bar;
            break;
        }
        }
    }
}

void TDlgkonfig::BuildLayout()
{
    auto control = [this](const char* setting) { return m_bindings.at(setting).control; };
    // Every row of the wire columns is fixed to this height, taken from the size hint of the front
    // speed edit. Equal heights are what keep the four columns of that panel level with each
    // other.
    const int rowHeight = control("szybkoscObrobki")->sizeHint().height();

    // A label with the edit it names, and the edit's unit label when it has one.
    auto labelled = [&](QGridLayout* grid, int row, const char* labelName, const char* setting,
                        QList<QLabel*>* unitList = nullptr, const char* unitName = nullptr) {
        // Puts the label in column 0, the edit in column 1 and the optional unit label in column
        // 2. Both labels become companions of the setting, and unit labels are collected in
        // unitList so RefreshUnitLabels can retitle them when the unit changes.
        QLabel* label = MakeLabel(labelName);
        grid->addWidget(label, row, 0);
        grid->addWidget(control(setting), row, 1);
        Companion(setting, label);
        if (unitList) {
            QLabel* unit = MakeLabel(unitName);
            grid->addWidget(unit, row, 2);
            unitList->append(unit);
            Companion(setting, unit);
        }
    };

    m_pages = new QTabWidget(this);
    m_pages->setObjectName("PageControl1");

    // The machine page: work mode, unit, feed, heater output and the cutting
    // parameters of both wires side by side.
    m_pageMachine = new QWidget;
    m_pageMachine->setObjectName("ploter");
    {
        auto* left = new QVBoxLayout;
        for (const char* g : {"Mode", "radiounit", "CatDir", "PowerOutput"})
            left->addWidget(control(g));
        left->addStretch();

        // Rows: speed, power, heating time, corner pause, then the front
        // wire's travel speed and the scale; columns: label, front wire, side
        // wire, unit. Every row of every column has the same height, so the
        // rows line up across the panels.
        const char* frontEdits[] = {"szybkoscObrobki", "work_power", "CzasRozgrzewania", "Pauza_w_kacie",
                                    "PrzeSpeed", "skala"};
        const char* sideEdits[] = {"szybkoscObrobkiBok", "work_power_Bok", "CzasRozgrzewaniaBok",
                                   "Pauza_w_kacie_Bok"};
        const char* rowLabels[] = {"Labelspeed", "Labelpower",       "Labelstarttime",
                                   "Labelpauza", "Labelprzestawcza", "LabelSkala"};
        auto column = [&](QWidget* panel) {
            auto* layout = panel ? new QVBoxLayout(panel) : new QVBoxLayout;
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(6);
            return layout;
        };
        auto row = [&](QVBoxLayout* layout, QWidget* w) {
            MatchHeight(w, rowHeight);
            layout->addWidget(w);
        };

        auto* labels = column(nullptr);
        // This blank widget stands in the row of the wire titles, so the first label sits level
        // with the first edit below "front" and "side".
        row(labels, new QWidget(this));
        for (int i = 0; i < 6; ++i) {
            QLabel* label = MakeLabel(rowLabels[i]);
            row(labels, label);
            Companion(frontEdits[i], label);
        }

        auto* pFront = new QWidget(this);
        pFront->setObjectName("pFront");
        auto* front = column(pFront);
        m_lFront = MakeLabel("lFront");
        row(front, m_lFront);
        for (const char* name : frontEdits)
            row(front, control(name));

        m_pBok = new QWidget(this);
        m_pBok->setObjectName("pBok");
        auto* side = column(m_pBok);
        m_lBok = MakeLabel("lBok");
        row(side, m_lBok);
        for (const char* name : sideEdits)
            row(side, control(name));
        // The side title is tied to the side speed, so it greys out and hides together with the
        // side wire's settings.
        Companion("szybkoscObrobkiBok", m_lBok);

        auto* pUnits = new QWidget(this);
        auto* units = column(pUnits);
        row(units, new QWidget(this));
        // Five rows are enough here: the sixth row, the scale, has no unit and nothing to its
        // right.
        for (int i = 0; i < 5; ++i) {
            // Only the two speeds have a unit; the other rows keep their place.
            if (i != 0 && i != 4) {
                row(units, new QWidget(this));
                continue;
            }
            // Only i == 0 (speed) and i == 4 (travel speed) reach this point. Their labels are
            // kept in m_speedUnitLabels, which shows the length unit with a per-minute text.
            QLabel* unit = MakeLabel(i == 0 ? "lUnitSpeed" : "lUnitPrzeSpeed");
            row(units, unit);
            m_speedUnitLabels << unit;
            Companion(frontEdits[i], unit);
        }

        // The shorter columns keep to the top rows.
        auto* wires = new QHBoxLayout;
        wires->addLayout(labels);
        wires->addWidget(pFront);
        wires->addWidget(m_pBok, 0, Qt::AlignTop);
        wires->addWidget(pUnits, 0, Qt::AlignTop);
        wires->addStretch();

        auto* right = new QVBoxLayout;
        right->addLayout(wires);
        for (const char* c : {"Wstrzymaj", "AddFrame", "MoveAfter"})
            right->addWidget(control(c));
        right->addStretch(1);

        auto* page = new QHBoxLayout(m_pageMachine);
        page->addLayout(left);
        // A stretch factor of 1 gives the right-hand side all the spare width of the page.
        page->addLayout(right, 1);
    }
    m_pages->addTab(m_pageMachine, QString());

    // The rotary page: which rotary axis, its direction and place, the
    // material on it, and the serial cutting angle.
    m_pageRotary = new QWidget;
    m_pageRotary->setObjectName("Tabsheet2");
    {
        auto* left = new QVBoxLayout;
        for (const char* g : {"StolikSwitch", "KierunekObrotow", "rgKatObrotu"})
            left->addWidget(control(g));
        left->addStretch();

        auto* grid = new QGridLayout;
        int row = 0;
        // The rows come out as follows: 0 to 2 for diameter, turns and steps, 3 and 4 for the
        // spindle X/Y, and 5 and 6 for the table X/Y. Rows 7 and 8 hold the two check boxes and
        // row 9 takes the stretch. Each X/Y pair uses row and row + 1, so a single button spanning
        // both rows sits beside the pair.
        labelled(grid, row++, "Labelsrednica", "Srednicamaterialu", &m_lengthUnitLabels, "lUnitSrednica");
        labelled(grid, row++, "Labelilobr", "il_obr_rys");
        labelled(grid, row++, "Labelilkrok", "ilosckrokow");
        labelled(grid, row, "labelXwrzeciona", "Xwrzeciona", &m_lengthUnitLabels, "lUnitXwrzeciona");
        labelled(grid, row + 1, "Labelywrzeciona", "Ywrzeciona", &m_lengthUnitLabels, "lUnitYwrzeciona");
        m_pobierzWrzeciona = new QPushButton(this);
        m_pobierzWrzeciona->setObjectName("btnPobierzXYwrzeciona");
        grid->addWidget(m_pobierzWrzeciona, row, 3, 2, 1);
        row += 2;
        labelled(grid, row, "labelXStolika", "Xstolika", &m_lengthUnitLabels, "lUnitXstolika");
        labelled(grid, row + 1, "LabelYStolika", "Ystolika", &m_lengthUnitLabels, "lUnitYstolika");
        m_pobierzStolika = new QPushButton(this);
        m_pobierzStolika->setObjectName("btnPobierzXYstolika");
        grid->addWidget(m_pobierzStolika, row, 3, 2, 1);
        row += 2;
        grid->addWidget(control("dopasujKierunek"), row++, 0, 1, 4);
        grid->addWidget(control("Heavy"), row++, 0, 1, 4);
        grid->setRowStretch(row, 1);
        // The room the page has to spare goes past the buttons, so that they
        // keep to their edits and off the dialog's edge.
        grid->setColumnStretch(4, 1);

        // The tool offsets are kept and saved, but no cutting mode asks the
        // operator for them.
        m_pNarzedzia = new QWidget(this);
        m_pNarzedzia->setObjectName("pNarzedzia");
        auto* tool = new QGridLayout(m_pNarzedzia);
        labelled(tool, 0, "labelXNarzedzia", "Xnarzedzia", &m_lengthUnitLabels, "lUnitXnarzedzia");
        labelled(tool, 1, "labelYNarzedzia", "Ynarzedzia", &m_lengthUnitLabels, "lUnitYnarzedzia");
        m_pNarzedzia->hide();

        auto* right = new QVBoxLayout;
        right->addLayout(grid);
        right->addWidget(m_pNarzedzia);

        auto* page = new QHBoxLayout(m_pageRotary);
        page->addLayout(left);
        page->addLayout(right, 1);
    }
    m_pages->addTab(m_pageRotary, QString());

    // Everything else: homing, calibration, drawing accuracy, simulation speed.
    m_pageOther = new QWidget;
    m_pageOther->setObjectName("tabInne");
    {
        auto* page = new QVBoxLayout(m_pageOther);
        page->addWidget(control("rgBazowanie"));

        auto* calibration = new QGroupBox(this);
        calibration->setObjectName("gbKalibracja");
        auto* cal = new QGridLayout(calibration);
        // Axis letters need no translation.
        cal->addWidget(MakeLabel("lKalibracjaX", "X"), 0, 1, Qt::AlignHCenter);
        cal->addWidget(MakeLabel("lKalibracjaY", "Y"), 0, 2, Qt::AlignHCenter);
        cal->addWidget(MakeLabel("lKalibracjaFront"), 1, 0);
        cal->addWidget(MakeLabel("lKalibracjaBok"), 2, 0);
        cal->addWidget(control("feKalibracjaX"), 1, 1);
        cal->addWidget(control("feKalibracjaY"), 1, 2);
        cal->addWidget(control("feKalibracjaXp"), 2, 1);
        cal->addWidget(control("feKalibracjaYp"), 2, 2);
        cal->setColumnStretch(3, 1);
        page->addWidget(calibration);

        auto* grid = new QGridLayout;
        labelled(grid, 0, "Labelplt_accuracy", "fuPlt_accuracy", &m_lengthUnitLabels, "lUnitPlt_accuracy");
        grid->setColumnStretch(3, 1);
        page->addLayout(grid);

        auto* simulation = new QHBoxLayout;
        QLabel* title = MakeLabel("LabelSymulacja");
        QLabel* normal = MakeLabel("LabelSymulacjaNormalna");
        QLabel* fast = MakeLabel("LabelSymulacjaSzybka");
        simulation->addWidget(title);
        simulation->addWidget(normal);
        simulation->addWidget(control("sbWspSymulacji"), 1);
        simulation->addWidget(fast);
        for (QLabel* l : {title, normal, fast})
            Companion("sbWspSymulacji", l);
        page->addLayout(simulation);

        // Kept and saved with the others, but nothing reads it.
        page->addWidget(control("cbCheckForUpdate"));
        control("cbCheckForUpdate")->hide();
        page->addStretch();
    }
    m_pages->addTab(m_pageOther, QString());

    // Settings for a machine whose wires are not guarded against collision.
    m_pageSpecial = new QWidget;
    m_pageSpecial->setObjectName("tabSpecial");
    {
        auto* grid = new QGridLayout(m_pageSpecial);
        labelled(grid, 0, "lDystansYside", "feuDystansYside", &m_lengthUnitLabels, "lUnitDystansYside");
        grid->setColumnStretch(3, 1);
        grid->setRowStretch(1, 1);
    }
    m_pages->addTab(m_pageSpecial, QString());
    // The page is shown only when WiresCrashChecking is off. It keeps its place in the tabs either
    // way, so indexOf still finds it for translation.
    m_pages->setTabVisible(m_pages->indexOf(m_pageSpecial), !WiresCrashChecking);

    m_zapis = new QPushButton(this);
    m_zapis->setObjectName("zapis");
    m_odczyt = new QPushButton(this);
    m_odczyt->setObjectName("Odczyt");
    m_ok = new QPushButton(this);
    m_ok->setObjectName("Button1");
    // OK is the default button, so Enter accepts the dialog. Every other button has autoDefault
    // turned off, so taking focus does not make it the button that Enter presses.
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName("cancel");
    m_cancel->setAutoDefault(false);
    for (QPushButton* b : {m_zapis, m_odczyt, m_pobierzStolika, m_pobierzWrzeciona})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(control("AutoSave"));
    buttons->addWidget(m_zapis);
    buttons->addWidget(m_odczyt);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(m_pages);
    main->addLayout(buttons);
}

void TDlgkonfig::Translate()
{
    // Finds the widget by object name and sets the text its type takes: a label's text, a button's
    // caption (check boxes and radio buttons included), or a group box's title. An unknown name
    // changes nothing.
    auto text = [this](const char* name, const QString& t) {
        QWidget* w = findChild<QWidget*>(QString::fromLatin1(name));
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(t);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(t);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(t);
    };
    // Sets the item captions in order and stops at the shorter of the two lists. A translation
    // list of the wrong length therefore neither overruns the items nor fails.
    auto items = [this](const char* setting, const QStringList& texts) {
        const Binding& b = m_bindings.at(setting);
        for (int i = 0; i < b.items.size() && i < texts.size(); ++i)
            b.items[i]->setText(texts[i]);
    };

    m_pages->setTabText(m_pages->indexOf(m_pageMachine), Tr("Configuration", "ploter.caption"));
    m_pages->setTabText(m_pages->indexOf(m_pageRotary), Tr("Configuration", "Tabsheet2.caption"));
    m_pages->setTabText(m_pages->indexOf(m_pageOther), Tr("Configuration", "tabInne.caption"));
    m_pages->setTabText(m_pages->indexOf(m_pageSpecial), Tr("Configuration", "tabSpecial.caption"));

    text("Button1", Tr("Configuration", "Button1.caption"));
    text("cancel", Tr("Configuration", "cancel.caption"));
    text("zapis", Tr("Configuration", "zapis.caption"));
    text("Odczyt", Tr("Configuration", "Odczyt.caption"));
    text("btnPobierzXYstolika", Tr("Configuration", "btnPobierzXYstolika.Caption"));
    text("btnPobierzXYwrzeciona", Tr("Configuration", "btnPobierzXYwrzeciona.Caption"));

    text("AutoSave", Tr("Configuration", "AutoSave.caption"));
    text("Wstrzymaj", Tr("Configuration", "Wstrzymaj.caption"));
    text("AddFrame", Tr("Configuration", "AddFrame.caption"));
    text("MoveAfter", Tr("Configuration", "VePrzesunPoCieciu"));
    text("dopasujKierunek", Tr("Configuration", "dopasujKierunek.caption"));
    text("Heavy", Tr("Configuration", "heavy.caption"));
    text("cbCheckForUpdate", Tr("Configuration", "cbCheckForUpdate.caption"));

    text("Mode", Tr("Configuration", "Mode.caption"));
    items("Mode", {Tr("Configuration", "mode.2D"), Tr("Configuration", "mode.Obrotowe"),
                   Tr("Configuration", "mode.Seryjne"), Tr("Configuration", "mode.Toczenie"),
                   Tr("Configuration", "mode.Niezalezne"), Tr("Configuration", "mode.Prostopadle")});
    text("radiounit", Tr("Configuration", "radioUnit.caption"));
    // Unit names are indexed 0 to 2, the same indexes that done() stores from radiounit into
    // CurrentLengthUnit.
    items("radiounit", {UnitName(0), UnitName(1), UnitName(2)});
    text("CatDir", Tr("Configuration", "CatDir.caption"));
    items("CatDir", {Tr("Configuration", "catdir.Item0"), Tr("Configuration", "catdir.Item1"),
                     Tr("Configuration", "catdir.Item2")});
    text("PowerOutput", Tr("Configuration", "PowerOutput.Caption"));
    items("PowerOutput", {Tr("Configuration", "PowerOutput.Items0"), Tr("Configuration", "PowerOutput.Items1")});
    // The group chooses the rotary axis that is fitted: it is titled like its page.
    text("StolikSwitch", Tr("Configuration", "Tabsheet2.caption"));
    items("StolikSwitch", {Tr("Configuration", "stolikswitch.Item0"), Tr("Configuration", "stolikswitch.Item1"),
                           Tr("Configuration", "stolikswitch.Item2")});
    text("KierunekObrotow", Tr("Configuration", "KierunekObrotow.caption"));
    items("KierunekObrotow",
          {Tr("Configuration", "KierunekObrotow.Item0"), Tr("Configuration", "KierunekObrotow.Item1")});
    // The title is padded with spaces, so a title T and a mode name S read " T [S] ".
    text("rgKatObrotu", " " + Tr("Configuration", "rgKatObrotu.caption") + " [" +
                            Tr("Configuration", "Seryjne.caption") + "] ");
    items("rgKatObrotu", {Tr("Configuration", "rgKatObrotuItem0"), Tr("Configuration", "rgKatObrotuItem1")});
    text("rgBazowanie", Tr("Configuration", "rgBazowanie.caption"));
    items("rgBazowanie", {Tr("Configuration", "rgBazowanie.items0"), Tr("Configuration", "rgBazowanie.items1")});
    text("gbKalibracja", Tr("Configuration", "gbKalibracja.caption"));

    text("Labelspeed", Tr("Configuration", "Labelspeed.caption"));
    text("Labelpower", Tr("Configuration", "Labelpower.caption"));
    text("Labelstarttime", Tr("Configuration", "Labelstarttime.caption"));
    text("Labelpauza", Tr("Configuration", "Labelpauza.caption"));
    text("Labelprzestawcza", Tr("Configuration", "Labelprzestawcza.caption"));
    text("LabelSkala", Tr("Configuration", "LabelSkala.caption"));
    text("Labelsrednica", Tr("Configuration", "Labelsrednica.caption"));
    text("Labelilobr", Tr("Configuration", "Labelilobr.caption"));
    text("Labelilkrok", Tr("Configuration", "Labelilkrok.caption"));
    text("labelXwrzeciona", Tr("Configuration", "labelXwrzeciona.caption"));
    text("Labelywrzeciona", Tr("Configuration", "Labelywrzeciona.caption"));
    text("labelXStolika", Tr("Configuration", "labelXStolika.caption"));
    text("LabelYStolika", Tr("Configuration", "LabelYStolika.caption"));
    text("labelXNarzedzia", Tr("Configuration", "labelXNarzedzia.caption"));
    text("labelYNarzedzia", Tr("Configuration", "labelYNarzedzia.caption"));
    text("Labelplt_accuracy", Tr("Configuration", "Labelplt_accuracy.caption"));
    text("LabelSymulacja", Tr("Configuration", "LabelSymulacja.caption"));
    text("LabelSymulacjaNormalna", Tr("Configuration", "LabelSymulacjaNormalna.caption"));
    text("LabelSymulacjaSzybka", Tr("Configuration", "LabelSymulacjaSzybka.caption"));
    text("lDystansYside", Tr("Configuration", "lDystansYside.caption"));

    // The wire panels are named as on the manual control panel.
    const QString front = Tr("Control", "KeyFront.caption");
    const QString side = Tr("Control", "VeKeyBack.caption");
    m_lFront->setText(front);
    m_lBok->setText(side);
    text("lKalibracjaFront", front);
    text("lKalibracjaBok", side);
}

void TDlgkonfig::Connect()
{
    // Each setting name is copied into the lambda. Every handler writes to the store only while
    // m_refreshing is down, so values that Refresh puts into controls are never written back as if
    // the operator had chosen them.
    for (auto& [name, b] : m_bindings) {
        const std::string setting = name;
        if (b.group) {
            // idToggled fires for the button going off as well as for the one going on. Only the
            // checked one is written, so each choice stores its index once.
            connect(b.group, &QButtonGroup::idToggled, this, [this, setting](int id, bool checked) {
                if (checked && !m_refreshing)
                    Settings().SetItemIndex(setting, id);
            });
        } else if (auto* check = qobject_cast<QCheckBox*>(b.control)) {
            connect(check, &QCheckBox::stateChanged, this, [this, setting, check](int) {
                if (m_refreshing)
                    return;
                const Qt::CheckState s = check->checkState();
                // A partially checked box maps to the store's Grayed state. Any state other than
                // checked or partial maps to Unchecked.
                Settings().SetCheckState(setting, s == Qt::Checked            ? CheckState::Checked
                                                  : s == Qt::PartiallyChecked ? CheckState::Grayed
                                                                              : CheckState::Unchecked);
            });
        } else if (auto* edit = qobject_cast<NumericEdit*>(b.control)) {
            connect(edit, &NumericEdit::valueEdited, this, [this, setting](double v) {
                if (m_refreshing)
                    return;
                Settings().SetValue(setting, v);
                // The store may keep another value (its own range): show what it kept.
                Refresh();
            });
        } else if (auto* bar = qobject_cast<QScrollBar*>(b.control)) {
            // Every position the bar passes through is written as it changes, not only the final
            // one.
            connect(bar, &QScrollBar::valueChanged, this, [this, setting](int v) {
                if (!m_refreshing)
                    Settings().SetPosition(setting, v);
            });
        }
    }
    connect(m_ok, &QPushButton::clicked, this, &TDlgkonfig::accept);
    connect(m_cancel, &QPushButton::clicked, this, &TDlgkonfig::reject);
    connect(m_zapis, &QPushButton::clicked, this, &TDlgkonfig::zapisClick);
    connect(m_odczyt, &QPushButton::clicked, this, &TDlgkonfig::OdczytClick);
    connect(m_pobierzStolika, &QPushButton::clicked, this, &TDlgkonfig::btnPobierzXYstolikaClick);
    connect(m_pobierzWrzeciona, &QPushButton::clicked, this, &TDlgkonfig::btnPobierzXYwrzecionaClick);
}

void TDlgkonfig::Refresh()
{
    // The whole body runs with m_refreshing raised, so the control changes made here fire signals
    // that Connect's handlers ignore.
    Guarded(m_refreshing, [this] {
        TDlgkonfigModel& s = Settings();
        for (const SettingEntry& e : s.Entries()) {
            // Uses find rather than at, so a store entry without a control is skipped instead of
            // throwing.
            const auto it = m_bindings.find(e.name);
            if (it != m_bindings.end())
                RefreshOne(e, it->second);
        }
        RefreshUnitLabels();

        // The side wire's panel goes with its edits (off in independent cutting).
        m_pBok->setEnabled(s.At("szybkoscObrobkiBok").enabled);

        QString hint;
        const Binding& power = m_bindings.at("PowerOutput");
        // ModeHint 1 or 2 picks power output item 0 or 1. For example, ModeHint 2 gives the Mode
        // group the tooltip "<item 1 caption> : <translated recommendation>". Any other value
        // leaves an empty tooltip.
        if (s.ModeHint == 1 || s.ModeHint == 2)
            hint = power.items[s.ModeHint - 1]->text() + " : " + Tr("Configuration", "zalecane");
        m_bindings.at("Mode").control->setToolTip(hint);
    });
}

void TDlgkonfig::RefreshOne(const SettingEntry& e, Binding& b)
{
    // The enabled state applies to the control and all of its companion labels.
    b.control->setEnabled(e.enabled);
    for (QWidget* w : b.companions)
        w->setEnabled(e.enabled);
    // Controls kept out of sight stay there whatever the store says.
    if (b.control->objectName() != QLatin1String("cbCheckForUpdate")) {
        b.control->setHidden(!e.visible);
        for (QWidget* w : b.companions)
            w->setHidden(!e.visible);
    }

    switch (e.kind) {
    case SettingKind::RadioGroup: {
        // The store keeps the item index as a double. An index outside the items leaves no button
        // checked.
        const int index = static_cast<int>(e.value);
        // No selection is possible only with the group's exclusivity off.
        b.group->setExclusive(false);
        for (int i = 0; i < b.items.size(); ++i) {
            b.items[i]->setChecked(i == index);
            // Items past the entry's current itemCount are hidden, so the store can offer fewer
            // choices than were built.
            b.items[i]->setHidden(i >= e.itemCount);
        }
        b.group->setExclusive(true);
        break;
    }
    case SettingKind::CheckBox: {
        auto* check = static_cast<QCheckBox*>(b.control);
        // The entry's value holds the store's CheckState as a number.
        const auto state = static_cast<CheckState>(static_cast<int>(e.value));
        check->setCheckState(state == CheckState::Checked   ? Qt::Checked
                             : state == CheckState::Grayed ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
        break;
    }
    case SettingKind::FloatEdit:
    case SettingKind::FloatEditU: {
        auto* edit = static_cast<NumericEdit*>(b.control);
        // Limits, increment, unit and digits are all set before SetValue, so the value is shown
        // with this setting's own format.
        edit->SetMinValue(e.minValue);
        edit->SetMaxValue(e.maxValue);
        edit->SetIncrement(e.increment);
        if (e.kind == SettingKind::FloatEditU)
            static_cast<TFloatEditU*>(edit)->ApplyCurrentUnit();
        edit->SetDigit(e.digits);
        edit->SetValue(e.value);
        break;
    }
    case SettingKind::ScrollBar: {
        auto* bar = static_cast<QScrollBar*>(b.control);
        // The entry's range and value are truncated to int for the bar.
        bar->setRange(static_cast<int>(e.minValue), static_cast<int>(e.maxValue));
        bar->setValue(static_cast<int>(e.value));
        break;
    }
    }
}

void TDlgkonfig::RefreshUnitLabels()
{
    // CurrentLengthUnit indexes the unit names. Length labels read "[unit]", while speed labels
    // put the translated per-minute text after the unit.
    const QString unit = UnitName(CurrentLengthUnit);
    for (QLabel* l : m_lengthUnitLabels)
        l->setText("[" + unit + "]");
    for (QLabel* l : m_speedUnitLabels)
        l->setText("[" + unit + Tr("Configuration", "naMinute"));
}

void TDlgkonfig::showEvent(QShowEvent* event)
{
    // A window restored by the system is no new showing: the snapshot of the
    // showing stays.
    if (!event->spontaneous()) {
        // Each showing prepares the store again for the current machine. With the showAll switch
        // on the command line, it asks for every setting to be shown. The controls then follow the
        // store.
        SettingsFormActivate(CurrentMachineFacts(), HasSwitch("showAll"));
        Refresh();
    }
    PlainForm::showEvent(event);
}

bool TDlgkonfig::CommitTyping()
{
    // OK by the keyboard or from the program leaves the field being typed in
    // without a focus change; what was typed still counts.
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget())
        if (auto* edit = qobject_cast<NumericEdit*>(w)) {
            if (isAncestorOf(edit) && !edit->LeaveField())
                return false;
            break;
        }
    // A field left with a text that is no number holds the dialog open until mended.
    for (NumericEdit* edit : findChildren<NumericEdit*>())
        if (!edit->TextReadable()) {
            edit->TellUnreadable();
            return false;
        }
    return true;
}

void TDlgkonfig::accept()
{
    // Closing waits until every edit holds a readable number. SettingsOk only decides whether the
    // machine's resolution is read; the dialog closes either way.
    if (!CommitTyping())
        return;
    if (SettingsOk() && m_machine)
        ReadResolution(*m_machine);
    PlainForm::accept();
}

void TDlgkonfig::reject()
{
    // Only a showing has a snapshot to return to.
    if (isVisible()) {
        // SettingsCancel returns the store to the snapshot taken at the showing, and Refresh
        // brings the controls back into line. A reject while hidden only closes the dialog.
        SettingsCancel();
        Refresh();
    }
    PlainForm::reject();
}

void TDlgkonfig::done(int result)
{
    // done runs after both accept and reject. The program's length unit therefore follows the
    // store's radiounit index after each closing, including one where a cancel restored the
    // snapshot.
    CurrentLengthUnit = Settings().ItemIndex("radiounit");
    PlainForm::done(result);
}

void TDlgkonfig::zapisClick()
{
    // The save request has no title. Its default suffix "vkf" gives a bare typed name the ".vkf"
    // extension.
    SettingsFileRequest request;
    request.save = true;
    request.folder = QFileInfo(Gcf.SettingsPath).absolutePath();
    request.filter = kSettingsFilter;
    request.defaultSuffix = "vkf";
    const QString path = FileChooser()(this, request);
    if (path.isEmpty())
        return;
    SettingsSaveAs(path);
    // The title is read again from Gcf.SettingsPath after saving, so it shows whatever path the
    // store now names.
    setWindowTitle(Gcf.SettingsPath);
}

void TDlgkonfig::OdczytClick()
{
    SettingsFileRequest request;
    request.title = Tr("Configuration", "opendialogkonfig.title");
    request.folder = QFileInfo(Gcf.SettingsPath).absolutePath();
    request.filter = kSettingsFilter;
    const QString path = FileChooser()(this, request);
    if (path.isEmpty())
        return;
    SettingsLoadFrom(path);
    setWindowTitle(Gcf.SettingsPath);
    // Refresh runs after loading, so the controls show the values just loaded.
    Refresh();
}

// Asks the machine for a fresh status and refuses when the machine is absent or not homed. It then
// reads the standing positions and stores the front wire's X and Y divided by 100: a FrontX of
// 12345 is stored as 123.45. Refresh then shows whatever the store kept.
void TDlgkonfig::ReadFrontPosition(const char* xSetting, const char* ySetting)
{
    // Homing and the position are read, never the last ones known.
    if (m_machine && !ReadStatusOrRefuse(*m_machine))
        return;
    // With no machine attached, the operator gets the same homing message.
    if (!m_machine || !PlotState.Homed()) {
        // Positions before homing are counted from wherever the machine was
        // switched on: worthless as settings.
        ShowMessageBox(Tr("Configuration", "wykonajBazowaniePrzed"), true);
        return;
    }
    if (!ReadStandingPositions(*m_machine))
        return;
    Settings().SetValue(xSetting, PlotState.FrontX / 100.0);
    Settings().SetValue(ySetting, PlotState.FrontY / 100.0);
    Refresh();
}

// The table and spindle buttons differ only in which pair of settings receives the front wire's
// position.
void TDlgkonfig::btnPobierzXYstolikaClick() { ReadFrontPosition("Xstolika", "Ystolika"); }

void TDlgkonfig::btnPobierzXYwrzecionaClick() { ReadFrontPosition("Xwrzeciona", "Ywrzeciona"); }
