#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>

namespace corvane::service {

// One signing request as stored. Times are milliseconds since the epoch (UTC).
struct StoredRequest {
    QByteArray id;
    QByteArray tenant;   // keyed hash of the folder's key, never the key itself
    QByteArray document; // the create request's JSON, as received and checked
    qint64 createdAt = 0;
    qint64 expiresAt = 0;
    QByteArray status; // "pending", "signed" or "revoked"; expiry is worked out from the time
    QByteArray signature; // the signature's JSON once signed
};

// The requests in SQLite (one file, WAL) or PostgreSQL; the schema is created and moved
// up to this build's version at open. Throws std::runtime_error when the database cannot
// be used.
class SignDatabase {
public:
    // `spec` is "sqlite:PATH" or a postgresql:// URL; `connectionName` keeps two databases
    // in one process apart (the tests run several services).
    SignDatabase(const QString &spec, const QString &connectionName);
    ~SignDatabase();
    SignDatabase(const SignDatabase &) = delete;
    SignDatabase &operator=(const SignDatabase &) = delete;

    bool isPostgres() const { return m_postgres; }
    // The secret the keys are hashed with, made once per database.
    QByteArray keyPepper() const { return m_pepper; }

    // Whether the database answers (reconnecting once if the connection was lost).
    bool ping();
    void insert(const StoredRequest &request);
    // A key's requests still open for signing at `now`.
    int countPending(const QByteArray &tenant, qint64 now);
    std::optional<StoredRequest> find(const QByteArray &id);
    // Each changes a request only while it is pending (and, for signing, not expired), in
    // one statement, so that two instances never both succeed. False when nothing changed.
    bool markSigned(const QByteArray &id, const QByteArray &signature, qint64 now);
    bool markRevoked(const QByteArray &id, const QByteArray &tenant);
    // Deletes every request created at or before `until`; gives how many.
    int purgeCreatedUntil(qint64 until);

    static constexpr int kSchemaVersion = 1;

private:
    void upgradeSchema();
    QSqlDatabase db() const;
    // One statement; a lost connection is opened again and the statement tried once more.
    QSqlQuery run(const QString &sql, const QVariantList &values = {});

    QString m_connection;
    bool m_postgres = false;
    QByteArray m_pepper;
};

} // namespace corvane::service
