#include "sign_database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <sodium.h>

#include <stdexcept>

namespace corvane::service {

namespace {

[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw std::runtime_error((what + QStringLiteral(": ") + error.text()).toStdString());
}

QSqlQuery execute(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    // PostgreSQL prepares no schema statements: those without values run as they are.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            fail(sql, query.lastError());
        return query;
    }
    if (!query.prepare(sql))
        fail(sql, query.lastError());
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        fail(sql, query.lastError());
    return query;
}

// Each version's statements, run once in order; the schema's version is kept in
// service_meta.
const QList<QStringList> &migrations()
{
    static const QList<QStringList> steps = {
        {QStringLiteral("CREATE TABLE sign_requests ("
                        " id TEXT PRIMARY KEY,"
                        " tenant TEXT NOT NULL,"
                        " document TEXT NOT NULL,"
                        " created_at BIGINT NOT NULL,"
                        " expires_at BIGINT NOT NULL,"
                        " status TEXT NOT NULL,"
                        " signature TEXT)"),
         QStringLiteral("CREATE INDEX sign_requests_created ON sign_requests (created_at)"),
         QStringLiteral("CREATE INDEX sign_requests_tenant ON sign_requests (tenant, status)")},
    };
    return steps;
}

} // namespace

SignDatabase::SignDatabase(const QString &spec, const QString &connectionName) : m_connection(connectionName)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    if (spec.startsWith(QLatin1String("sqlite:"))) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(spec.mid(7));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            fail(QStringLiteral("cannot open ") + spec, error);
        }
        execute(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        execute(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    } else {
        m_postgres = true;
        const QUrl url(spec, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            throw std::runtime_error("the PostgreSQL connection string is no URL");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        db.setDatabaseName(url.path().mid(1));
        QStringList options;
        for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            if (name == QLatin1String("sslmode") || name == QLatin1String("connect_timeout"))
                options << name + u'=' + value;
        db.setConnectOptions(options.join(u';'));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            fail(QStringLiteral("cannot connect to PostgreSQL at %1").arg(url.host()), error);
        }
    }
    try {
        upgradeSchema();
    } catch (...) {
        // Closing the connection also lets go of the upgrade's lock.
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    }
}

SignDatabase::~SignDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase SignDatabase::db() const
{
    return QSqlDatabase::database(m_connection, false);
}

QSqlQuery SignDatabase::run(const QString &sql, const QVariantList &values)
{
    try {
        return execute(db(), sql, values);
    } catch (const std::runtime_error &) {
        // A server restarted or a connection dropped: once more on a new connection.
        QSqlDatabase database = db();
        if (database.isOpen() && database.lastError().type() != QSqlError::ConnectionError) {
            QSqlQuery probe(database);
            if (probe.exec(QStringLiteral("SELECT 1")))
                throw; // the connection is fine: the statement itself failed
        }
        database.close();
        if (!database.open())
            throw;
        return execute(database, sql, values);
    }
}

bool SignDatabase::ping()
{
    try {
        run(QStringLiteral("SELECT 1"));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

int SignDatabase::countPending(const QByteArray &tenant, qint64 now)
{
    QSqlQuery q = run(QStringLiteral("SELECT COUNT(*) FROM sign_requests WHERE tenant = ? AND status = 'pending' "
                                     "AND expires_at > ?"),
                      {QString::fromLatin1(tenant), now});
    return q.next() ? q.value(0).toInt() : 0;
}

void SignDatabase::upgradeSchema()
{
    QSqlDatabase db = this->db();
    // Instances starting together against one PostgreSQL database take turns here.
    if (m_postgres)
        execute(db, QStringLiteral("SELECT pg_advisory_lock(4242001)"));
    execute(db, QStringLiteral("CREATE TABLE IF NOT EXISTS service_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)"));
    QSqlQuery version = execute(db, QStringLiteral("SELECT value FROM service_meta WHERE name = 'schema_version'"));
    int current = version.next() ? version.value(0).toInt() : 0;
    if (current > kSchemaVersion)
        throw std::runtime_error("the database was made by a newer service");
    for (; current < kSchemaVersion; ++current) {
        db.transaction();
        for (const QString &sql : migrations()[current])
            execute(db, sql);
        execute(db,
            QStringLiteral("INSERT INTO service_meta (name, value) VALUES ('schema_version', ?) "
                           "ON CONFLICT (name) DO UPDATE SET value = excluded.value"),
            {QString::number(current + 1)});
        if (!db.commit())
            fail(QStringLiteral("schema upgrade"), db.lastError());
    }
    QByteArray fresh(32, Qt::Uninitialized);
    randombytes_buf(fresh.data(), static_cast<size_t>(fresh.size()));
    execute(db,
        QStringLiteral("INSERT INTO service_meta (name, value) VALUES ('key_pepper', ?) ON CONFLICT (name) DO NOTHING"),
        {QString::fromLatin1(fresh.toBase64())});
    QSqlQuery pepper = execute(db, QStringLiteral("SELECT value FROM service_meta WHERE name = 'key_pepper'"));
    if (!pepper.next())
        throw std::runtime_error("the key pepper is missing");
    m_pepper = QByteArray::fromBase64(pepper.value(0).toString().toLatin1());
    if (m_postgres)
        execute(db, QStringLiteral("SELECT pg_advisory_unlock(4242001)"));
}

void SignDatabase::insert(const StoredRequest &r)
{
    run(QStringLiteral("INSERT INTO sign_requests (id, tenant, document, created_at, expires_at, status) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        {QString::fromLatin1(r.id), QString::fromLatin1(r.tenant), QString::fromUtf8(r.document), r.createdAt,
         r.expiresAt, QString::fromLatin1(r.status)});
}

std::optional<StoredRequest> SignDatabase::find(const QByteArray &id)
{
    QSqlQuery q = run(QStringLiteral("SELECT id, tenant, document, created_at, expires_at, status, signature "
                                     "FROM sign_requests WHERE id = ?"),
                      {QString::fromLatin1(id)});
    if (!q.next())
        return std::nullopt;
    StoredRequest r;
    r.id = q.value(0).toString().toLatin1();
    r.tenant = q.value(1).toString().toLatin1();
    r.document = q.value(2).toString().toUtf8();
    r.createdAt = q.value(3).toLongLong();
    r.expiresAt = q.value(4).toLongLong();
    r.status = q.value(5).toString().toLatin1();
    if (!q.value(6).isNull())
        r.signature = q.value(6).toString().toUtf8();
    return r;
}

bool SignDatabase::markSigned(const QByteArray &id, const QByteArray &signature, qint64 now)
{
    QSqlQuery q = run(QStringLiteral("UPDATE sign_requests SET status = 'signed', signature = ? "
                                     "WHERE id = ? AND status = 'pending' AND expires_at > ?"),
                      {QString::fromUtf8(signature), QString::fromLatin1(id), now});
    return q.numRowsAffected() == 1;
}

bool SignDatabase::markRevoked(const QByteArray &id, const QByteArray &tenant)
{
    QSqlQuery q = run(QStringLiteral("UPDATE sign_requests SET status = 'revoked' "
                                     "WHERE id = ? AND tenant = ? AND status = 'pending'"),
                      {QString::fromLatin1(id), QString::fromLatin1(tenant)});
    return q.numRowsAffected() == 1;
}

int SignDatabase::purgeCreatedUntil(qint64 until)
{
    QSqlQuery q = run(QStringLiteral("DELETE FROM sign_requests WHERE created_at <= ?"), {until});
    return q.numRowsAffected();
}

} // namespace corvane::service
