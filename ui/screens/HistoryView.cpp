/*
 * Builds the history screen: a fixed-width gradient sidebar holding the user's name and address,
 * navigation and logout, beside a scrollable area with a header, a statistics strip and an
 * eight-column sortable table. setupUi creates both halves before adding them to a splitter.
 * setUser rewrites the two sidebar labels in place. Each call to setHistory refills the table from
 * a JSON array, with HistoryRows supplying every cell's text and the percentage band's colours.
 * The Examens button and the back button both lead to backToDashboard.
 */
#include "HistoryView.h"

#include "HistoryRows.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The panel rules name their frame: a bare QFrame selector would also paint every label inside
// (a QLabel is a QFrame), giving each one a gradient box of its own.
const char* const kSidebarStyle = "QFrame#HistorySidebar { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
                                  "stop: 0 #667eea, stop: 1 #764ba2); border: none; }"
                                  "QLabel { color: white; }"
                                  "QPushButton { background: rgba(255, 255, 255, 0.2); color: white; "
                                  "border: 1px solid rgba(255, 255, 255, 0.3); padding: 10px; border-radius: 6px; "
                                  "font-weight: bold; }"
                                  "QPushButton:hover { background: rgba(255, 255, 255, 0.3); }";

// Each style sheet below is applied to a single widget, so its rules reach only that widget and
// its children.
const char* const kExamsButtonStyle
    = "QPushButton { background: rgba(255, 255, 255, 0.05); color: rgba(255, 255, 255, 0.7); "
      "border: 1px solid rgba(255, 255, 255, 0.1); padding: 12px; border-radius: 8px; text-align: left; "
      "font-size: 14px; }"
      "QPushButton:hover { background: rgba(255, 255, 255, 0.1); color: rgba(255, 255, 255, 0.9); }";

const char* const kHistoryButtonStyle
    = "QPushButton { background: rgba(255, 255, 255, 0.15); color: white; "
      "border: 1px solid rgba(255, 255, 255, 0.2); padding: 12px; border-radius: 8px; font-weight: bold; "
      "text-align: left; font-size: 14px; margin-top: 8px; }"
      "QPushButton:hover { background: rgba(255, 255, 255, 0.25); }";

const char* const kLogoutButtonStyle = "QPushButton { background: rgba(255, 100, 100, 0.8); "
                                       "border: 1px solid rgba(255, 150, 150, 0.5); }"
                                       "QPushButton:hover { background: rgba(255, 100, 100, 1.0); }";

const char* const kScrollAreaStyle = "QScrollArea { background: white; border: none; }"
                                     "QScrollBar:vertical { background: #f0f0f0; width: 12px; border-radius: 6px; }"
                                     "QScrollBar::handle:vertical { background: #c0c0c0; border-radius: 6px; }"
                                     "QScrollBar::handle:vertical:hover { background: #a0a0a0; }";

const char* const kTitleStyle = "QLabel { font-size: 28px; font-weight: bold; color: #2c3e50; margin-bottom: 10px; }";

const char* const kBackButtonStyle = "QPushButton { background: #3498db; color: white; border: none; "
                                     "padding: 12px 24px; border-radius: 8px; font-weight: bold; font-size: 14px; }"
                                     "QPushButton:hover { background: #2980b9; }"
                                     "QPushButton:pressed { background: #21618c; }";

const char* const kStatsStyle = "QFrame#HistoryStats { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, "
                                "stop: 0 #f8f9fa, stop: 1 #e9ecef); border: 1px solid #dee2e6; "
                                "border-radius: 12px; padding: 20px; margin-bottom: 20px; }";

const char* const kTableStyle
    = "QTableWidget { background: white; border: 1px solid #dee2e6; border-radius: 12px; gridline-color: #f1f3f4; "
      "selection-background-color: #e3f2fd; font-size: 14px; alternate-background-color: #f8f9fa; }"
      "QTableWidget::item { padding: 15px 12px; border-bottom: 1px solid #f1f3f4; }"
      "QTableWidget::item:selected { background: #e3f2fd; color: #1976d2; }"
      "QHeaderView::section { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
      "stop: 0 #f8f9fa, stop: 1 #e9ecef); color: #495057; border: none; border-bottom: 2px solid #dee2e6; "
      "border-right: 1px solid #dee2e6; padding: 15px 12px; font-weight: bold; font-size: 14px; }"
      "QHeaderView::section:last { border-right: none; }";

// Creates a plain-text, centred label with its own style sheet; it is used both for fixed texts
// and for the name and address received from the server.
QLabel* centredLabel(const QString& text, const char* style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QLatin1String(style));
    return label;
}

// The style sheet's item rule draws the cells itself and leaves out their own background; the
// percentage band's colour is painted here first.
class CellBackgroundDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Fills the cell with its BackgroundRole brush before the base class paints, except in a
    // selected row, where the style sheet's selection colour is left to show. Cells with no
    // background set give an invalid variant and are painted by the base class alone.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QBrush>() && !(option.state & QStyle::State_Selected))
            painter->fillRect(option.rect, background.value<QBrush>());
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// Clearing ItemIsEditable stops in-place editing while the cell can still be selected and sorted.
QTableWidgetItem* cell(const QString& text, bool centred)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

HistoryView::HistoryView(QWidget* parent)
    : QWidget(parent)
    , userName(tr("Utilisateur"))
{
    setupUi();
}

// setupSidebar and setupContent create sidebar and scrollArea, so both must run before those
// widgets are added to the splitter, which then takes ownership of them. The 280 in the initial
// sizes matches the sidebar's fixed width.
void HistoryView::setupUi()
{
    mainLayout = new QHBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    splitter = new QSplitter(Qt::Horizontal, this);
    mainLayout->addWidget(splitter);

    setupSidebar();
    setupContent();
    splitter->addWidget(sidebar);
    splitter->addWidget(scrollArea);
    splitter->setSizes({ 280, 800 });
}

void HistoryView::setupSidebar()
{
    // Created without a parent; setupUi hands it to the splitter.
    sidebar = new QFrame;
    sidebar->setObjectName(QStringLiteral("HistorySidebar"));
    // The fixed width keeps the splitter from resizing the sidebar when the window or the handle
    // moves.
    sidebar->setFixedWidth(280);
    sidebar->setStyleSheet(QLatin1String(kSidebarStyle));
    sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(20, 30, 20, 30);
    sidebarLayout->setSpacing(20);

    auto* logoFrame = new QFrame(sidebar);
    logoFrame->setObjectName(QStringLiteral("LogoFrame"));
    logoFrame->setStyleSheet(QStringLiteral("QFrame#LogoFrame { background: rgba(255, 255, 255, 0.1); "
                                            "border-radius: 15px; padding: 15px; margin-bottom: 25px; }"));
    auto* logoLayout = new QVBoxLayout(logoFrame);
    logoLayout->addWidget(centredLabel(QStringLiteral("🎓"), "font-size: 32px; margin-bottom: 8px;", logoFrame));
    logoLayout->addWidget(
        centredLabel(QStringLiteral("Pellix"), "font-size: 20px; font-weight: bold; color: white;", logoFrame));
    logoLayout->addWidget(centredLabel(QStringLiteral("Exam Client"),
        "font-size: 12px; color: rgba(255, 255, 255, 0.8); font-weight: 300;", logoFrame));
    sidebarLayout->addWidget(logoFrame);

    auto* userFrame = new QFrame(sidebar);
    userFrame->setObjectName(QStringLiteral("UserFrame"));
    userFrame->setStyleSheet(QStringLiteral("QFrame#UserFrame { background: rgba(255, 255, 255, 0.05); "
                                            "border-radius: 10px; padding: 15px; margin-bottom: 20px; }"));
    auto* userLayout = new QVBoxLayout(userFrame);
    userLayout->addWidget(centredLabel(tr("Bienvenue"),
        "font-size: 14px; color: rgba(255, 255, 255, 0.9); text-align: center; margin-bottom: 5px;", userFrame));
    // Name and address come from the server: shown as typed, never read as markup.
    nameLabel = centredLabel(userName,
        "font-size: 16px; color: white; text-align: center; font-weight: bold; margin-bottom: 3px;", userFrame);
    nameLabel->setWordWrap(true);
    emailLabel = centredLabel(userEmail,
        "font-size: 12px; color: rgba(255, 255, 255, 0.7); text-align: center; font-weight: 300;", userFrame);
    emailLabel->setWordWrap(true);
    userLayout->addWidget(nameLabel);
    userLayout->addWidget(emailLabel);
    sidebarLayout->addWidget(userFrame);

    auto* navFrame = new QFrame(sidebar);
    navFrame->setObjectName(QStringLiteral("NavFrame"));
    navFrame->setStyleSheet(QStringLiteral(
        "QFrame#NavFrame { background: rgba(255, 255, 255, 0.05); border-radius: 10px; padding: 15px; }"));
    auto* navLayout = new QVBoxLayout(navFrame);
    examsButton = new QPushButton(tr("📚  Examens"), navFrame);
    examsButton->setStyleSheet(QLatin1String(kExamsButtonStyle));
    // Connects the signal to the signal directly, so this button emits backToDashboard just as the
    // header's back button does through onBackClicked.
    connect(examsButton, &QPushButton::clicked, this, &HistoryView::backToDashboard);
    historyButton = new QPushButton(tr("📊  Historique"), navFrame);
    historyButton->setStyleSheet(QLatin1String(kHistoryButtonStyle));
    navLayout->addWidget(examsButton);
    navLayout->addWidget(historyButton);
    sidebarLayout->addWidget(navFrame);

    sidebarLayout->addStretch();

    logoutButton = new QPushButton(tr("↩️ Déconnexion"), sidebar);
    logoutButton->setStyleSheet(QLatin1String(kLogoutButtonStyle));
    // Logout quits the whole application through QCoreApplication::quit, and no signal is emitted
    // before it does.
    connect(logoutButton, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
    sidebarLayout->addWidget(logoutButton);
}

void HistoryView::setupContent()
{
    // Created without a parent, like the sidebar. A resizable widget lets the content widget
    // follow the viewport's width, and a scroll bar appears only when the content is taller than
    // the viewport.
    scrollArea = new QScrollArea;
    scrollArea->setWidgetResizable(true);
    scrollArea->setStyleSheet(QLatin1String(kScrollAreaStyle));
    contentWidget = new QWidget;
    contentLayout = new QVBoxLayout(contentWidget);
    contentLayout->setContentsMargins(30, 30, 30, 30);
    contentLayout->setSpacing(20);

    headerLayout = new QHBoxLayout;
    titleLabel = new QLabel(tr("📊 Historique des QCMs"), contentWidget);
    titleLabel->setStyleSheet(QLatin1String(kTitleStyle));
    backButton = new QPushButton(tr("← Retour au tableau de bord"), contentWidget);
    backButton->setStyleSheet(QLatin1String(kBackButtonStyle));
    connect(backButton, &QPushButton::clicked, this, &HistoryView::onBackClicked);
    headerLayout->addWidget(titleLabel);
    headerLayout->addStretch();
    headerLayout->addWidget(backButton);
    contentLayout->addLayout(headerLayout);

    auto* stats = new QFrame(contentWidget);
    stats->setObjectName(QStringLiteral("HistoryStats"));
    stats->setStyleSheet(QLatin1String(kStatsStyle));
    auto* statsLayout = new QHBoxLayout(stats);
    // These are fixed translated texts, so rich text is allowed here for the bold markup; none of
    // the data comes from the server.
    const QStringList statTexts { tr("📋 <b>Examens passés:</b> 0"), tr("📈 <b>Score moyen:</b> 0%"),
        tr("🏆 <b>Meilleur score:</b> 0%") };
    for (int i = 0; i < statTexts.size(); ++i) {
        auto* label = new QLabel(stats);
        label->setTextFormat(Qt::RichText);
        label->setText(statTexts.at(i));
        // Every label except the last gets a 30 px right margin, which spaces the three statistics
        // apart.
        label->setStyleSheet(i + 1 < statTexts.size()
                ? QStringLiteral("font-size: 16px; color: #495057; margin-right: 30px;")
                : QStringLiteral("font-size: 16px; color: #495057;"));
        statsLayout->addWidget(label);
    }
    statsLayout->addStretch();
    contentLayout->addWidget(stats);

    // Eight columns, in the order of the labels below; populateTable fills them by index 0 to 7.
    table = new QTableWidget(0, 8, contentWidget);
    table->setHorizontalHeaderLabels({ tr("Titre du QCM"), tr("Date de passage"), tr("Score"), tr("Pourcentage"),
        tr("Temps passé"), tr("Nb. Questions"), tr("Statut"), tr("Tentatives") });
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSortingEnabled(true);
    table->verticalHeader()->setVisible(false);
    table->setMinimumHeight(400);
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    // The title column takes the spare width, and every other column is sized to its contents.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 8; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    table->setStyleSheet(QLatin1String(kTableStyle));
    // The delegate is owned by the table, and it replaces the default one so that the band colours
    // set in populateTable show under the style sheet.
    table->setItemDelegate(new CellBackgroundDelegate(table));
    contentLayout->addWidget(table);

    scrollArea->setWidget(contentWidget);
}

// Stores the values and rewrites the labels that setupSidebar already built, so it may be called
// at any time after construction.
void HistoryView::setUser(const QString& name, const QString& email)
{
    userName = name;
    userEmail = email;
    nameLabel->setText(userName);
    emailLabel->setText(userEmail);
}

// Each call replaces the whole table with the given entries.
void HistoryView::setHistory(const QJsonArray& entries)
{
    populateTable(entries);
}

void HistoryView::onBackClicked()
{
    emit backToDashboard();
}

void HistoryView::populateTable(const QJsonArray& entries)
{
    // With sorting on, each inserted cell would move its row and scatter an entry over several rows.
    table->setSortingEnabled(false);
    // setRowCount grows or shrinks the table, so the extra rows of an earlier, longer history are
    // dropped, while setItem replaces the cells of the rows that are kept.
    table->setRowCount(entries.size());
    for (int row = 0; row < entries.size(); ++row) {
        // A non-object entry reads as an empty object and gets the defaults: an empty title, a
        // "Non disponible" date, a score of 0/1, "0.0%" in the lowest band, "Échoué", and 1
        // attempt.
        const QJsonObject entry = entries.at(row).toObject();
        const double percentage = HistoryRows::bestPercentageOf(entry);
        const HistoryRows::Band band = HistoryRows::bandOf(percentage);

        table->setItem(row, 0, cell(entry.value(QStringLiteral("title")).toString(), false));
        table->setItem(
            row, 1, cell(HistoryRows::dateText(entry.value(QStringLiteral("completed_at")).toString()), false));
        table->setItem(row, 2, cell(HistoryRows::scoreText(entry), true));
        QTableWidgetItem* percent = cell(HistoryRows::percentageText(percentage), true);
        // The band colours are stored as the item's roles: the delegate paints the background, and
        // the foreground colours the text.
        percent->setBackground(band.background);
        percent->setForeground(band.text);
        table->setItem(row, 3, percent);
        table->setItem(
            row, 4, cell(HistoryRows::timeSpentText(entry.value(QStringLiteral("time_spent")).toInt(0)), true));
        table->setItem(row, 5, cell(HistoryRows::questionsText(entry), true));
        table->setItem(row, 6, cell(HistoryRows::statusText(percentage), true));
        // A missing attempts value counts as 1, so the cell reads "1 tentative".
        table->setItem(row, 7, cell(HistoryRows::attemptsText(entry.value(QStringLiteral("attempts")).toInt(1)), true));
    }
    // Switching sorting back on sorts by the header's arrow: put it on the date column first, so
    // that the rows are sorted by date alone and dates that tie keep the order of the entries,
    // not the order of whatever column was sorted before.
    table->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
    table->setSortingEnabled(true);
}
