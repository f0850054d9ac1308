/*
 * Creates, checks and upgrades the historian's PostgreSQL schema, and has the server drop what is
 * past retention. Most of the work is SQL held in string constants: a station gets a run number
 * from historian_run() and passes it with its ticks to historian_write(), which makes the day's
 * partitions and folds newly stored ticks into the rollups. CreateSchema() does everything in one
 * transaction: it takes a lock, looks for historian_version, then creates all or upgrades what it
 * finds. Both ways send the same write functions and events script. Failures come back as a text
 * or as -1.
 */
#include "historian/historian_schema.h"

#include "core/string_ids.h"
#include "core/string_table.h"
#include "historian/pg_connection.h"

namespace orvant::historian {

namespace {

// Any number will do, as long as every station takes the same one.
constexpr const char* kCreationLock = "SELECT pg_advisory_xact_lock(7307341728)";

// %1: the version, %2: the days kept. Both are numbers of this program, never a user's text.
constexpr const char* kCreateScript = R"SQL(
SELECT set_config('search_path', format('%I, pg_temp', current_schema()), true);
CREATE TABLE historian_version(version integer NOT NULL,
  keep_days integer NOT NULL CHECK (keep_days > 0), id uuid NOT NULL DEFAULT gen_random_uuid());
INSERT INTO historian_version(version, keep_days) VALUES (%1, %2);
CREATE TABLE runs(run bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  station text NOT NULL, spool text NOT NULL, local_run bigint NOT NULL,
  UNIQUE (spool, local_run));
CREATE TABLE series(run bigint NOT NULL REFERENCES runs ON DELETE CASCADE,
  slot integer NOT NULL, server text NOT NULL, topic text NOT NULL, item text NOT NULL,
  PRIMARY KEY (run, slot));
CREATE INDEX series_by_item ON series (lower(item));
-- The key leads with the run: each run's ticks arrive in time order, so its index pages fill
-- whole even while the newest minutes and an older backlog arrive interleaved; a key led by
-- the time would split its pages in halves there. A time filter alone takes the BRIN index,
-- a few pages a day, as the rows lie in time order.
CREATE TABLE ticks(time timestamptz NOT NULL, run bigint NOT NULL, v float8[] NOT NULL,
  PRIMARY KEY (run, time) WITH (fillfactor = 100)) PARTITION BY RANGE (time);
CREATE INDEX ticks_by_time ON ticks USING brin (time);
-- Keyed for the reads: a view takes one level of a few runs over a span.
CREATE TABLE rollups(bucket timestamptz NOT NULL, level smallint NOT NULL, run bigint NOT NULL,
  lo float8[] NOT NULL, hi float8[] NOT NULL,
  PRIMARY KEY (run, level, bucket) WITH (fillfactor = 100)) PARTITION BY RANGE (bucket);

CREATE VIEW samples AS
SELECT (extract(epoch FROM t.time) * 1000)::bigint AS t_ms, s.server, s.topic, s.item,
       nullif(t.v[s.slot + 1], 'NaN') AS value, r.station, t.time
FROM ticks AS t JOIN series AS s ON s.run = t.run JOIN runs AS r ON r.run = t.run;

CREATE FUNCTION historian_least(a float8[], b float8[]) RETURNS float8[]
LANGUAGE sql IMMUTABLE AS
$$ SELECT array_agg(least(x, y) ORDER BY i) FROM unnest(a, b) WITH ORDINALITY AS u(x, y, i) $$;
CREATE FUNCTION historian_greatest(a float8[], b float8[]) RETURNS float8[]
LANGUAGE sql IMMUTABLE AS
$$ SELECT array_agg(greatest(x, y) ORDER BY i) FROM unnest(a, b) WITH ORDINALITY AS u(x, y, i) $$;
)SQL";

// How ticks reach their day's partition and the rollups: made by the creation and, for a
// historian from before the 30 s rollups, replaced by the upgrade.
constexpr const char* kWriteFunctions = R"SQL(
-- The day's partitions of ticks and rollups, made when first written to.
CREATE OR REPLACE FUNCTION historian_day(day timestamptz) RETURNS void
LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
DECLARE
  stamp text := to_char(day AT TIME ZONE 'UTC', 'YYYYMMDD');
  next timestamptz := day + interval '1 day';
BEGIN
  IF to_regclass('ticks_' || stamp) IS NOT NULL THEN
    RETURN;
  END IF;
  PERFORM pg_advisory_xact_lock(7307341729);
  -- The lock does not refresh this session's view of the catalog: a station that waited
  -- for another making the same day learns of it here.
  BEGIN
    EXECUTE format('CREATE TABLE %I PARTITION OF ticks FOR VALUES FROM (%L) TO (%L)',
                   'ticks_' || stamp, day, next);
    EXECUTE format('CREATE TABLE %I PARTITION OF rollups FOR VALUES FROM (%L) TO (%L)',
                   'rollups_' || stamp, day, next);
  EXCEPTION WHEN duplicate_table THEN
    NULL;
  END;
END $$;

-- Ticks of runs (Unix ms, run, the values as a float8[] literal); a tick the historian holds
-- already is dropped. Rollups take in the ticks that were new. The number of new ticks.
CREATE OR REPLACE FUNCTION historian_write(p_ms bigint[], p_runs bigint[], p_values text[]) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$
DECLARE
  day timestamptz;
  added bigint;
BEGIN
  IF cardinality(p_ms) > 200000 OR cardinality(p_ms) <> cardinality(p_runs)
     OR cardinality(p_ms) <> cardinality(p_values) THEN
    RAISE EXCEPTION 'a batch has up to 200000 ticks, each with a time, a run and values';
  END IF;
  FOR day IN
    SELECT DISTINCT date_bin('1 day', timestamptz 'epoch' + m * interval '1 ms', timestamptz 'epoch')
      FROM unnest(p_ms) AS m
    UNION SELECT date_bin('1 day', now() + interval '1 day', timestamptz 'epoch')
  LOOP
    PERFORM historian_day(day);
  END LOOP;
  WITH batch AS (
    SELECT timestamptz 'epoch' + m * interval '1 ms' AS time, r AS run, v::float8[] AS v
    FROM unnest(p_ms, p_runs, p_values) AS b(m, r, v)),
  added_ticks AS (
    INSERT INTO ticks SELECT time, run, v FROM batch ON CONFLICT DO NOTHING
    RETURNING time, run, v),
  cells AS (
    SELECT l.level, a.run, date_bin(l.width, a.time, timestamptz 'epoch') AS bucket, u.i,
           min(nullif(u.x, 'NaN')) AS lo, max(nullif(u.x, 'NaN')) AS hi
    FROM added_ticks AS a
    CROSS JOIN (VALUES (1::smallint, interval '10 s'), (4::smallint, interval '30 s'),
                       (2::smallint, interval '1 min'), (3::smallint, interval '10 min'))
      AS l(level, width)
    CROSS JOIN LATERAL unnest(a.v) WITH ORDINALITY AS u(x, i)
    GROUP BY 1, 2, 3, 4),
  buckets AS (
    SELECT bucket, level, run, array_agg(lo ORDER BY i) AS lo, array_agg(hi ORDER BY i) AS hi
    FROM cells GROUP BY 1, 2, 3),
  widened AS (
    INSERT INTO rollups SELECT bucket, level, run, lo, hi FROM buckets
    ON CONFLICT (bucket, level, run) DO UPDATE
      SET lo = historian_least(rollups.lo, excluded.lo),
          hi = historian_greatest(rollups.hi, excluded.hi)
    RETURNING 1)
  SELECT (SELECT count(*) FROM added_ticks) + 0 * (SELECT count(*) FROM widened) INTO added;
  RETURN added;
END $$;

)SQL";

// After the write functions: what uses them, retention and the rights.
constexpr const char* kCreateTail = R"SQL(
-- A run of a station's archive file, with its slots; the same run again gives its number,
-- whatever the station is called now: a file's ticks belong to one series each.
CREATE FUNCTION historian_run(p_station text, p_spool text, p_local_run bigint,
  p_servers text[], p_topics text[], p_items text[]) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$
DECLARE
  found bigint;
BEGIN
  IF cardinality(p_items) > 64 OR cardinality(p_items) <> cardinality(p_servers)
     OR cardinality(p_items) <> cardinality(p_topics) THEN
    RAISE EXCEPTION 'a run has up to 64 slots, each with a server, a topic and an item';
  END IF;
  INSERT INTO runs(station, spool, local_run) VALUES (p_station, p_spool, p_local_run)
    ON CONFLICT DO NOTHING RETURNING run INTO found;
  IF found IS NULL THEN
    SELECT run INTO found FROM runs WHERE spool = p_spool AND local_run = p_local_run;
  ELSE
    INSERT INTO series
      SELECT found, o - 1, u.server, u.topic, u.item
      FROM unnest(p_servers, p_topics, p_items) WITH ORDINALITY AS u(server, topic, item, o);
  END IF;
  RETURN found;
END $$;

-- Whole days older than the kept days, by this server's clock: a station's clock never
-- decides what others recorded is old.
CREATE FUNCTION historian_drop_expired() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$
DECLARE
  kept integer;
  part text;
  dropped integer := 0;
BEGIN
  SELECT keep_days INTO kept FROM historian_version;
  FOR part IN
    SELECT c.relname FROM pg_inherits AS i JOIN pg_class AS c ON c.oid = i.inhrelid
    WHERE i.inhparent IN ('ticks'::regclass, 'rollups'::regclass)
  LOOP
    IF to_date(right(part, 8), 'YYYYMMDD') + 1 <= (now() AT TIME ZONE 'UTC')::date - kept THEN
      EXECUTE format('DROP TABLE %I', part);
      dropped := dropped + 1;
    END IF;
  END LOOP;
  RETURN dropped;
END $$;

REVOKE ALL ON FUNCTION historian_day(timestamptz) FROM PUBLIC;
REVOKE ALL ON FUNCTION historian_run(text, text, bigint, text[], text[], text[]) FROM PUBLIC;
REVOKE ALL ON FUNCTION historian_write(bigint[], bigint[], text[]) FROM PUBLIC;
REVOKE ALL ON FUNCTION historian_drop_expired() FROM PUBLIC;
)SQL";

} // namespace

// ---- Alarm events (schema version 2) ----
namespace {

// The functions' `SET search_path FROM CURRENT` takes the schema the tables are made in.
constexpr const char* kEventsSearchPath =
    "SELECT set_config('search_path', format('%I, pg_temp', current_schema()), true);\n";

// A row's key is the archive file (spool) and its row there: an event sent twice, after a
// killed station or a lost commit, is refused. Not partitioned: a plant has a few thousand
// events a day, not millions.
constexpr const char* kEventsScript = R"SQL(
CREATE TABLE alarm_events(time timestamptz NOT NULL, spool text NOT NULL,
  local_id bigint NOT NULL, station text NOT NULL, server text NOT NULL, topic text NOT NULL,
  item text NOT NULL, kind text NOT NULL CHECK (kind IN ('high', 'low', 'end', 'ack', 'limits')),
  alarm_id bigint, limit_value float8, value float8, worst_value float8, worst_t_ms bigint,
  low float8, high float8, deadband float8, delay_s float8,
  PRIMARY KEY (spool, local_id, time));
CREATE INDEX alarm_events_by_time ON alarm_events (time);
CREATE INDEX alarm_events_by_item ON alarm_events (lower(item), time);

CREATE VIEW events AS
SELECT (extract(epoch FROM e.time) * 1000)::bigint AS t_ms, e.server, e.topic, e.item, e.kind,
       e.alarm_id, e.limit_value, e.value, e.worst_value, e.worst_t_ms, e.station, e.time
FROM alarm_events AS e;

-- A batch of a station's events as a JSON array of objects, one per row of its archive
-- file. The number of new events.
CREATE FUNCTION historian_events(p_station text, p_spool text, p_events jsonb) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$
DECLARE
  added bigint;
BEGIN
  IF jsonb_typeof(p_events) IS DISTINCT FROM 'array' OR jsonb_array_length(p_events) > 10000 THEN
    RAISE EXCEPTION 'a batch is an array of up to 10000 events';
  END IF;
  WITH added_events AS (
    INSERT INTO alarm_events
    SELECT timestamptz 'epoch' + e.t_ms * interval '1 ms', p_spool, e.id, p_station,
           e.server, e.topic, e.item, e.kind, e.alarm_id, e.limit_value, e.value,
           e.worst_value, e.worst_t_ms, e.low, e.high, e.deadband, e.delay_s
    FROM jsonb_to_recordset(p_events) AS e(id bigint, t_ms bigint, server text, topic text,
      item text, kind text, alarm_id bigint, limit_value float8, value float8,
      worst_value float8, worst_t_ms bigint, low float8, high float8, deadband float8,
      delay_s float8)
    ON CONFLICT DO NOTHING RETURNING 1)
  SELECT count(*) INTO added FROM added_events;
  RETURN added;
END $$;

-- The days historian_drop_expired() drops, by this server's clock.
CREATE FUNCTION historian_expire_events() RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$
DECLARE
  kept integer;
  gone bigint;
BEGIN
  SELECT keep_days INTO kept FROM historian_version;
  DELETE FROM alarm_events
    WHERE time < ((now() AT TIME ZONE 'UTC')::date - kept)::timestamp AT TIME ZONE 'UTC';
  GET DIAGNOSTICS gone = ROW_COUNT;
  RETURN gone;
END $$;

REVOKE ALL ON FUNCTION historian_events(text, text, jsonb) FROM PUBLIC;
REVOKE ALL ON FUNCTION historian_expire_events() FROM PUBLIC;
)SQL";

// On an upgrade, the roles an administrator gave the version-1 rights keep working: who
// may write ticks may write events, who may drop old days may delete old events, who may
// read samples may read events.
constexpr const char* kCarryGrantsScript = R"SQL(
DO $$
DECLARE
  who text;
BEGIN
  FOR who IN
    SELECT DISTINCT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END
    FROM pg_proc AS p, aclexplode(p.proacl) AS a
    WHERE p.oid = 'historian_write(bigint[], bigint[], text[])'::regprocedure
      AND a.privilege_type = 'EXECUTE' AND a.grantee <> p.proowner
  LOOP
    EXECUTE format('GRANT EXECUTE ON FUNCTION historian_events(text, text, jsonb) TO %s', who);
  END LOOP;
  FOR who IN
    SELECT DISTINCT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END
    FROM pg_proc AS p, aclexplode(p.proacl) AS a
    WHERE p.oid = 'historian_drop_expired()'::regprocedure
      AND a.privilege_type = 'EXECUTE' AND a.grantee <> p.proowner
  LOOP
    EXECUTE format('GRANT EXECUTE ON FUNCTION historian_expire_events() TO %s', who);
  END LOOP;
  FOR who IN
    SELECT DISTINCT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END
    FROM pg_class AS c, aclexplode(c.relacl) AS a
    WHERE c.oid = 'samples'::regclass AND a.privilege_type = 'SELECT' AND a.grantee <> c.relowner
  LOOP
    EXECUTE format('GRANT SELECT ON alarm_events, events TO %s', who);
  END LOOP;
END $$;
)SQL";

// Version 1 kept rollups of 10 s, 1 min and 10 min: the 30 s ones of what it holds are made
// from the 10 s ones, so that a span drawn at 30 s a column is not empty. Its tables keep
// their keys led by the time, which serve the same reads; only their pages fill less.
constexpr const char* kRollupsUpgrade = R"SQL(
INSERT INTO rollups(bucket, level, run, lo, hi)
SELECT bucket, 4, run, array_agg(lo ORDER BY i), array_agg(hi ORDER BY i)
FROM (SELECT date_bin('30 s', r.bucket, timestamptz 'epoch') AS bucket, r.run, u.i,
             min(u.lo) AS lo, max(u.hi) AS hi
      FROM rollups AS r CROSS JOIN LATERAL unnest(r.lo, r.hi) WITH ORDINALITY AS u(lo, hi, i)
      WHERE r.level = 1 GROUP BY 1, 2, 3) AS cells
GROUP BY bucket, run
ON CONFLICT DO NOTHING;
)SQL";

// The step from version 1 to 2, run whole or not at all. Statements of a later change to
// version 2's tables belong in here too, so that an older historian ends up the same as a
// new one.
QByteArray upgradeFrom1Script()
{
    // The search path comes first, because SET search_path FROM CURRENT copies the path in force
    // into each function as it is made; it is set for the transaction alone, so the script has to
    // run inside one. The grants follow the events script, since they name what it makes, and its
    // REVOKE would undo a grant to PUBLIC made earlier. CREATE OR REPLACE keeps the owner and
    // rights that historian_write() has. The 10 s buckets at 0, 10 and 20 s fold into the 30 s
    // bucket at 0.
    return QByteArray(kEventsSearchPath) + kEventsScript + kCarryGrantsScript + kWriteFunctions +
           kRollupsUpgrade + "UPDATE historian_version SET version = 2;\n";
}

// Inside CreateSchema()'s transaction, under its lock: from `version` up to this one.
QString upgradeSchema(PgConnection& connection, int version)
{
    // Older covers the versions from 1 to kSchemaVersion - 1, which is 1 alone while that constant
    // is 2. A later version needs a step of its own here: a number that matches no step returns
    // empty, which CreateSchema() takes for success and commits.
    if (version == 1) {
        // The server stops at the first statement that fails, and CreateSchema() then rolls back
        // the ones before it. finishStatement() gives the whole script one deadline, so filling
        // the 30 s rollups has to fit in it.
        if (const PgResult upgraded = connection.execScript(upgradeFrom1Script()); !upgraded.ok())
            return upgraded.errorText();
    }
    return {};
}

// The version-2 tables of a historian created as such.
QByteArray eventsCreateScript()
{
    // Leaves out the grants script, as a historian made in this transaction has no administrator's
    // grants to carry over. Setting the path again changes nothing: current_schema() still gives
    // the schema that kCreateScript put first.
    return QByteArray(kEventsSearchPath) + kEventsScript;
}

} // namespace

// The server compares with midnight UTC of today less keep_days. With 30 days kept, events of the
// day 30 days ago stay and those of the day 31 days ago go, the same border as
// historian_drop_expired() uses for partitions. The events lie in one plain table, so the count is
// of rows, not of days.
qint64 DropExpiredEvents(PgConnection& connection)
{
    const PgResult result = connection.exec("SELECT historian_expire_events()");
    // 0 is a success with nothing old enough. A version 1 historian lacks the function and gives
    // -1, as does a role without EXECUTE, which the events script takes from PUBLIC.
    return result.ok() ? result.integer(0, 0, 0) : -1;
}
// ---- end of alarm events ----

SchemaCheck CheckSchema(PgConnection& connection)
{
    SchemaCheck check;
    // max() gives one row even for an empty table, with NULL in it. integer() turns that into 0,
    // so an empty table ends in the last branch below, with the state still Failed.
    const PgResult result = connection.exec("SELECT max(version) FROM historian_version");
    if (!result.ok()) {
        // A lost link has no SQLSTATE and a missing right has a different one. Both stay Failed,
        // so neither is mistaken for a database in which the schema is yet to be created.
        if (result.state() == "42P01") // undefined_table
            check.state = SchemaState::Missing;
        check.errorText = result.errorText();
        return check;
    }
    check.version = int(result.integer(0, 0, 0));
    // With kSchemaVersion at 2, a stored 3 is Newer, 2 is Ready, 1 is Older, and 0 or less is no
    // version.
    if (check.version > kSchemaVersion)
        check.state = SchemaState::Newer;
    else if (check.version == kSchemaVersion)
        check.state = SchemaState::Ready;
    else if (check.version >= 1)
        check.state = SchemaState::Older;
    else
        check.errorText = QStringLiteral("historian_version holds no version");
    return check;
}

QString NewerSchemaText(int version)
{
    // arg() fills the lowest-numbered place first, so the historian's version goes there and this
    // program's into the next one. Swapping the calls would swap the numbers in the message.
    return ResText(text::kHistorianSchemaNewer).arg(version).arg(kSchemaVersion);
}

// Stations that had to wait for the lock find historian_version in place and leave through the
// Ready branch with nothing to do. Once BEGIN has succeeded, each way out sends COMMIT or
// ROLLBACK, so that the connection is not handed back inside an open transaction.
QString CreateSchema(PgConnection& connection, int keepDays)
{
    // The rollback also frees the advisory lock; without it the server would refuse further
    // statements on this connection after an error. Its own outcome is not looked at: if the link
    // is gone, exec() returns at once and the server rolls back when the session ends.
    const auto fail = [&connection](const QString& why) {
        connection.exec("ROLLBACK");
        return why;
    };
    if (const PgResult begin = connection.exec("BEGIN"); !begin.ok())
        return begin.errorText();
    // Has to come before the look at the catalog: two stations that looked first could both find
    // no table, and the second would then fail on CREATE TABLE. The lock lasts until this
    // transaction ends, and waiting for it counts towards the statement time-out.
    if (const PgResult lock = connection.exec(kCreationLock); !lock.ok())
        return fail(lock.errorText());
    // to_regclass() answers NULL for an unknown name, where CheckSchema()'s query would raise an
    // error. That error would abort the transaction, and the creation below could not run in it.
    const PgResult exists = connection.exec("SELECT to_regclass('historian_version') IS NOT NULL");
    if (!exists.ok())
        return fail(exists.errorText());
    if (exists.text(0, 0) == u"t") {
        const SchemaCheck check = CheckSchema(connection);
        if (check.state == SchemaState::Older) {
            if (const QString problem = upgradeSchema(connection, check.version);
                !problem.isEmpty())
                return fail(problem);
        }
        if (check.state == SchemaState::Ready || check.state == SchemaState::Older) {
            // For Ready this just ends the transaction and frees the lock. For Older it shows the
            // whole upgrade at once, so other sessions see version 1 or a complete version 2.
            if (const PgResult commit = connection.exec("COMMIT"); !commit.ok())
                return commit.errorText();
            return {};
        }
        // CheckSchema() leaves errorText empty for Newer, so the text is made here. In both cases
        // the rollback has no changes to undo.
        return fail(check.state == SchemaState::Newer ? NewerSchemaText(check.version)
                                                      : check.errorText);
    }
    // The order matters: the REVOKE lines in kCreateTail name historian_day() and
    // historian_write(), which kWriteFunctions makes, and the path that the functions copy is set
    // at the top of kCreateScript.
    QString text = QString::fromUtf8(kCreateScript) + QString::fromUtf8(kWriteFunctions) +
                   QString::fromUtf8(kCreateTail);
    const QByteArray script = text.replace(QStringLiteral("%1"), QString::number(kSchemaVersion))
                                  .replace(QStringLiteral("%2"), QString::number(keepDays))
                                  .toUtf8();
    // A keepDays of 0 or less fails here on the table's CHECK. Table creation is transactional in
    // PostgreSQL, so the rollback leaves none of the tables behind.
    if (const PgResult created = connection.execScript(script); !created.ok())
        return fail(created.errorText());
    // historian_version already says 2 while the events tables are still to be made. The open
    // transaction hides that from other sessions, so this script has to stay inside it.
    if (const PgResult events = connection.execScript(eventsCreateScript()); !events.ok())
        return fail(events.errorText());
    // Each script must be checked before this point: after a failed statement the server answers
    // COMMIT with a rollback and no error, and the creation would seem done. If the link breaks
    // here the outcome is unknown; another call finds out by looking for historian_version.
    if (const PgResult commit = connection.exec("COMMIT"); !commit.ok())
        return commit.errorText();
    return {};
}

// A day goes once its end lies at least keep_days before today, in UTC: with 30 kept, the day 31
// days ago is dropped and the day 30 days ago stays. The server reads the day from the last eight
// characters of the partition's name, so the names given by historian_day() are part of this rule.
int DropExpiredDays(PgConnection& connection)
{
    const PgResult result = connection.exec("SELECT historian_drop_expired()");
    // Counts partitions, not days: a day has one for ticks and one for rollups, so three expired
    // days give 6.
    return result.ok() ? int(result.integer(0, 0, 0)) : -1;
}

} // namespace orvant::historian
