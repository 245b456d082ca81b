/*
 * Sends the reads and exports asked for here to a reader on another thread and shows what comes
 * back. Each request is a queued call that carries a ticket; the answers return as signals, and
 * one whose ticket is not the latest of its kind is dropped. The current reader has one read out
 * at a time: reading_ marks it, readPending_ remembers that another is wanted, and ReadWhenDue()
 * decides when that one goes out. Open() has to come first, since without a reader a refresh does
 * nothing and an export reports failure.
 */
#include "tools/station-window/parts/station_records_view.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include "tools/station-window/parts/station_records_model.h"
#include "tools/station-window/parts/station_records_reader.h"

namespace {

// The least time from sending one read to sending the next that a refresh asks for. A filter
// changed while no read is out does not wait for it.
constexpr int kReadIntervalMs = 1000;
// A read out longer than this means the database does not answer: the status line says so.
constexpr int kPatienceMs = 2000;
// On closing, how long a reader stuck in the database is waited for before it is left to end alone.
constexpr int kJoinMs = 500;

std::vector<RecordResult> ResultsOf(StationRecordsView::Results results) {
    switch (results) {
        case StationRecordsView::Results::kAll:
            return {};
        case StationRecordsView::Results::kPassed:
            return {RecordResult::kPass};
        case StationRecordsView::Results::kFailed:
            // One choice stands for four stored results. A further failing RecordResult has to be
            // added here, or "Failed" would leave it out.
            return {RecordResult::kDiffers, RecordResult::kNoReply, RecordResult::kBadResponse,
                    RecordResult::kPortError};
        case StationRecordsView::Results::kSkipped:
            return {RecordResult::kSkipped};
    }
    // Reached only by a value outside the enum, which then gets the same empty list as kAll.
    return {};
}

}  // namespace

StationRecordsView::StationRecordsView(QWidget* parent) : QWidget(parent) {
    // rowsRead() crosses threads, so Qt copies its argument into an event and needs the type
    // registered before that.
    qRegisterMetaType<StationRecordRows>();

    // Each item carries its enum value as data, and all lookups go by that value, so the items can
    // change order without changing what they mean.
    resultChoice_ = new QComboBox(this);
    resultChoice_->addItem(tr("All results"), int(Results::kAll));
    resultChoice_->addItem(tr("Passed"), int(Results::kPassed));
    resultChoice_->addItem(tr("Failed"), int(Results::kFailed));
    resultChoice_->addItem(tr("Skipped"), int(Results::kSkipped));
    timeChoice_ = new QComboBox(this);
    timeChoice_->addItem(tr("Last hour"), int(TimeSpan::kLastHour));
    timeChoice_->addItem(tr("Today"), int(TimeSpan::kToday));
    timeChoice_->addItem(tr("All time"), int(TimeSpan::kAll));
    // Set before the signals are connected, so the default choice asks for no read.
    timeChoice_->setCurrentIndex(timeChoice_->findData(int(TimeSpan::kToday)));
    exportButton_ = new QPushButton(tr("Export..."), this);
    exportButton_->setEnabled(false);

    model_ = new StationRecordsModel(this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(false);
    // Widths for what the columns hold, set once: measuring every row as rows come would cost a
    // pass over the table each time.
    const QFontMetrics metrics(table_->font());
    const auto fit = [this, &metrics](int column, const QString& sample) {
        table_->setColumnWidth(column, metrics.horizontalAdvance(sample) + 3 * metrics.averageCharWidth());
    };
    // The reason column has no sample: as the last section it stretches over the width that is
    // left.
    fit(StationRecordsModel::kTime, QStringLiteral("2026-12-31 23:59:59"));
    fit(StationRecordsModel::kPort, QStringLiteral("/dev/ttyUSB10"));
    fit(StationRecordsModel::kId, QStringLiteral("65535"));
    fit(StationRecordsModel::kResult, QStringLiteral("bad-response"));
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* filters = new QHBoxLayout;
    filters->addWidget(resultChoice_);
    filters->addWidget(timeChoice_);
    filters->addStretch();
    filters->addWidget(exportButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(table_);
    layout->addWidget(status_);

    throttle_.setSingleShot(true);
    // Repeats while a read is out. The fourth or fifth tick is the first to find kPatienceMs
    // passed; later ones keep the seconds in the status line going.
    patience_.setInterval(500);
    connect(&throttle_, &QTimer::timeout, this, &StationRecordsView::ReadWhenDue);
    connect(&patience_, &QTimer::timeout, this, &StationRecordsView::CheckPatience);
    // A new filter is read at once: someone is looking.
    const auto filterChanged = [this] {
        // With a read already out only the wish is kept. The answer to that read calls
        // ReadWhenDue(), and the filter is taken when the next read starts, so several changes in
        // a row end in one read with the last choice.
        readPending_ = true;
        if (!reading_) StartRead();
    };
    connect(resultChoice_, &QComboBox::currentIndexChanged, this, filterChanged);
    connect(timeChoice_, &QComboBox::currentIndexChanged, this, filterChanged);
    connect(exportButton_, &QPushButton::clicked, this, &StationRecordsView::ChooseExportFile);
}

// Done in the destructor's body because the child widgets still exist there, and ReleaseReader()
// disables the export button.
StationRecordsView::~StationRecordsView() { ReleaseReader(); }

void StationRecordsView::Open(const DatabaseUrl& url, const QString& station) {
    ReleaseReader();
    url_ = url;
    // As the station names itself when it is given no name.
    station_ = station.isEmpty() ? QSysInfo::machineHostName() : station;
    // Rows of the database shown before must not stand under the new one while its first read is
    // out.
    model_->SetRows({});

    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("records view"));
    // Made without a parent, since Qt does not move an object that has one to another thread.
    reader_ = new StationRecordsReader(url);
    reader_->moveToThread(thread_);
    // The reader and the connection it owns are destroyed on the reader's own thread as that
    // thread ends.
    connect(thread_, &QThread::finished, reader_, &QObject::deleteLater);
    // The reader lives on another thread, so these connections are queued and the slots run on the
    // window's thread, where widgets may be touched.
    connect(reader_, &StationRecordsReader::rowsRead, this, &StationRecordsView::ShowRows);
    connect(reader_, &StationRecordsReader::readFailed, this, &StationRecordsView::ShowReadFailure);
    connect(reader_, &StationRecordsReader::exported, this, &StationRecordsView::ShowExport);
    thread_->start();
    exportButton_->setEnabled(true);
    SetStatus(tr("Reading the records of %1...").arg(url.Display()));
    readPending_ = true;
    // Goes past ReadWhenDue(), so a read just made from the previous database does not delay the
    // first one from this.
    StartRead();
}

void StationRecordsView::ReleaseReader() {
    if (!thread_) return;
    // An answer still to come from this reader must not reach the view, which may be on its way
    // out or about to open another database.
    disconnect(reader_, nullptr, this, nullptr);
    // quit() ends the thread's event loop only after the call it is running returns, hence the
    // limited wait that follows.
    thread_->quit();
    if (!thread_->wait(kJoinMs)) {
        // Stuck in a database that does not answer: left to end when it answers or the program does.
        // Destroying a running thread would end the program.
        connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    } else {
        // The reader is gone by now: finished() had it deleted on its thread before wait()
        // returned.
        delete thread_;
    }
    thread_ = nullptr;
    reader_ = nullptr;
    reading_ = false;
    readPending_ = false;
    throttle_.stop();
    patience_.stop();
    exportButton_->setEnabled(false);
}

void StationRecordsView::Refresh() {
    if (!reader_) return;
    readPending_ = true;
    ReadWhenDue();
}

void StationRecordsView::ReadWhenDue() {
    if (!readPending_ || reading_ || !reader_) return;
    // Before the first read the whole interval counts as passed. Otherwise, a call 300 ms after
    // the last read was sent starts the throttle for 700 ms, and another at 600 ms finds it
    // running and leaves it alone.
    const qint64 since = lastRead_.isValid() ? lastRead_.elapsed() : kReadIntervalMs;
    if (since >= kReadIntervalMs) {
        StartRead();
    } else if (!throttle_.isActive()) {
        throttle_.start(int(kReadIntervalMs - since));
    }
}

void StationRecordsView::StartRead() {
    if (!reader_) return;
    // Cleared as the read goes out, so a refresh that comes while it is out counts as a new wish.
    readPending_ = false;
    reading_ = true;
    throttle_.stop();
    // Counted from sending, not from the answer; both the throttle and the patience check measure
    // from here.
    lastRead_.restart();
    patience_.start();
    const quint64 ticket = ++readTicket_;
    const RecordFilter filter = CurrentFilter();
    // The lambda runs on the reader's thread, so it takes copies of what it needs and does not
    // touch the view, whose reader_ may have changed by then.
    StationRecordsReader* reader = reader_;
    QMetaObject::invokeMethod(
        reader_, [reader, ticket, filter] { reader->Read(ticket, filter, kRowLimit); }, Qt::QueuedConnection);
}

void StationRecordsView::ShowRows(quint64 ticket, const StationRecordRows& rows) {
    // Disconnecting does not take back a signal already queued. Such an answer from an earlier
    // reader arrives after Open() has raised the ticket, and is dropped here.
    if (ticket != readTicket_) return;
    reading_ = false;
    patience_.stop();
    model_->SetRows(rows.rows);
    // With 1500 matching records and a limit of 1000 this reads "The newest 1000 of 1500 records".
    if (rows.total > qint64(rows.rows.size())) {
        SetStatus(tr("The newest %1 of %2 records").arg(rows.rows.size()).arg(rows.total));
    } else {
        SetStatus(rows.total == 1 ? tr("1 record") : tr("%1 records").arg(rows.total));
    }
    emit rowsShown();
    ReadWhenDue();
}

void StationRecordsView::ShowReadFailure(quint64 ticket, const QString& problem) {
    if (ticket != readTicket_) return;
    reading_ = false;
    patience_.stop();
    SetStatus(tr("Could not read the records: %1").arg(problem));
    // A failed read is not repeated by itself: this sends one only if it was asked for in the
    // meantime. The table keeps its rows.
    ReadWhenDue();
}

void StationRecordsView::CheckPatience() {
    if (!reading_) {
        patience_.stop();
        return;
    }
    // The time includes any export ahead of the read in the reader's queue. Whole seconds are
    // shown, so 2500 ms reads as 2 s.
    const qint64 waited = lastRead_.elapsed();
    if (waited < kPatienceMs) return;
    SetStatus(tr("The database does not answer (waiting for %1 s); the table shows what it last read.")
                  .arg(waited / 1000));
}

void StationRecordsView::ExportTo(const QString& path, Format format) {
    if (!reader_) {
        emit exportFinished(false, tr("No station database is open."));
        return;
    }
    // A second export does not cancel the first. Both run, but only the later one is reported.
    const quint64 ticket = ++exportTicket_;
    // The filter is taken now, so later changes to the choices do not alter the export. kRowLimit
    // bounds only the table's reads and is not passed on.
    const RecordFilter filter = CurrentFilter();
    const RecordsFormat as = format == Format::kCsv ? RecordsFormat::kCsv : RecordsFormat::kJsonLines;
    StationRecordsReader* reader = reader_;
    QMetaObject::invokeMethod(
        reader_, [reader, ticket, path, as, filter] { reader->Export(ticket, path, as, filter); },
        Qt::QueuedConnection);
}

void StationRecordsView::ShowExport(quint64 ticket, const QString& path, const QString& problem) {
    if (ticket != exportTicket_) return;
    const QString message =
        problem.isEmpty() ? tr("Exported to %1").arg(QDir::toNativeSeparators(path))
                          : tr("Could not export to %1: %2").arg(QDir::toNativeSeparators(path), problem);
    // Stays until the next read's answer puts the record count in its place.
    SetStatus(message);
    emit exportFinished(problem.isEmpty(), message);
}

void StationRecordsView::ChooseExportFile() {
    // Not the blocking static dialog: the station goes on while the operator picks a file.
    auto* dialog = new QFileDialog(this, tr("Export records"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const QString csv = tr("CSV (*.csv)");
    const QString jsonLines = tr("JSON lines (*.jsonl)");
    dialog->setNameFilters({csv, jsonLines});
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    connect(dialog, &QFileDialog::filterSelected, dialog, [dialog, csv](const QString& filter) {
        dialog->setDefaultSuffix(filter == csv ? QStringLiteral("csv") : QStringLiteral("jsonl"));
    });
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog, jsonLines](const QString& path) {
        // The chosen name filter decides the format, not the file's ending: "a.csv" saved under
        // JSON lines holds JSON lines.
        ExportTo(path, dialog->selectedNameFilter() == jsonLines ? Format::kJsonLines : Format::kCsv);
    });
    dialog->open();
}

void StationRecordsView::SetResults(Results results) {
    // Goes through the combo box, so a real change starts a read as a click would, while setting
    // the present value again starts none.
    resultChoice_->setCurrentIndex(resultChoice_->findData(int(results)));
}

void StationRecordsView::SetTimeSpan(TimeSpan span) {
    timeChoice_->setCurrentIndex(timeChoice_->findData(int(span)));
}

RecordFilter StationRecordsView::CurrentFilter() const {
    RecordFilter filter;
    filter.station = station_;
    filter.results = ResultsOf(Results(resultChoice_->currentData().toInt()));
    switch (TimeSpan(timeChoice_->currentData().toInt())) {
        case TimeSpan::kLastHour:
            // Worked out anew at each call, so the hour moves along with every read.
            filter.since = QDateTime::currentDateTimeUtc().addSecs(-3600);
            break;
        case TimeSpan::kToday:
            // Today begins at local midnight, then goes to UTC: two hours ahead of UTC, it starts
            // at 22:00 UTC of the day before.
            filter.since = QDateTime(QDate::currentDate(), QTime(0, 0)).toUTC();
            break;
        case TimeSpan::kAll:
            break;
    }
    return filter;
}

QString StationRecordsView::statusText() const { return status_->text(); }

const std::vector<StationRecordRow>& StationRecordsView::rows() const { return model_->rows(); }

void StationRecordsView::SetStatus(const QString& text) {
    if (status_->text() != text) status_->setText(text);
}
