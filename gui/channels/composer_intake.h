#pragma once
// A composer's recipients taken into its number list a slice per turn of the
// event loop, so that the window keeps painting and answering while a very
// long list (a million ticked contacts) comes in, and its count grows as it
// does. What is queued (handed-over triples, ticked contacts, a passed query:
// Recipients(); a text file of numbers: ImportFile) is taken in that order,
// the file ahead of the rest; `stepped` follows every slice.
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

class NumberFileImport;
class QTimer;
class RecipientIntake;
class VIRTUAL_LIST;

class ComposerIntake : public QObject {
    Q_OBJECT
public:
    // Rows taken per turn of the event loop: large enough that a million
    // rows go in within seconds, small enough that the window keeps painting.
    static constexpr int kSlice = 20000;

    // `list` must outlive the intake: the composer holds both, the intake
    // going first (its reader of the database stops with it).
    explicit ComposerIntake(VIRTUAL_LIST& list);
    ~ComposerIntake() override;

    // The recipients' queue (triples, ticked contacts, a passed query).
    RecipientIntake& Recipients() { return *m_recipients; }
    // Queues a text file of numbers, read a block per turn; false when it
    // cannot be opened. One file at a time.
    bool ImportFile(const QString& path);
    bool Importing() const;

    // Something queued is not in yet.
    bool Running() const;
    // Starts taking slices when anything is queued; true when it runs.
    bool Start();
    // The window ends: what is still queued is dropped and no slice follows
    // (the rows taken stay).
    void Stop();

signals:
    // A block of the file went in (`finished`: its last).
    void importStepped(qint64 bytesDone, qint64 bytesTotal, bool finished);
    // A slice went in; `done` once nothing queued is left.
    void stepped(bool done);

private:
    void Step();

    VIRTUAL_LIST& m_list;
    std::unique_ptr<RecipientIntake> m_recipients;
    std::unique_ptr<NumberFileImport> m_import;
    QTimer* m_timer = nullptr;
};
