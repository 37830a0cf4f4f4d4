-- SPDX-License-Identifier: GPL-3.0-or-later
-- The schema of a base on a server as version 1 of quizgen made it, kept to test the upgrade
-- from it: made whole in the transaction of the first
-- command that writes to a database without one, by the role that will own it. Its functions
-- are the one way a host's role changes the base; each runs with the owner's rights
-- (SECURITY DEFINER), with a fixed search_path, and does exactly one thing.
-- The protocol, step by step: server/PROTOCOL.md.

CREATE SCHEMA quizgen;
REVOKE ALL ON SCHEMA quizgen FROM PUBLIC;

-- The schema's version, for a later quizgen to migrate it.
CREATE TABLE quizgen.schema_info (version integer NOT NULL);
INSERT INTO quizgen.schema_info VALUES (1);

-- A question's key: the first 64 bits of its SHA-256, as a number. It is the order draws take
-- the questions in (a draw starts at a random key: it reads a few index entries whatever the
-- size of the base, and the keys are spread as random numbers are), and where a question is
-- looked for by its bytes (two questions may share a key; the bytes decide).
CREATE FUNCTION quizgen.question_key(body bytea) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT ('x' || pg_catalog.encode(pg_catalog.substr(pg_catalog.sha256(body), 1, 8), 'hex'))
           ::pg_catalog.bit(64)::bigint;
$$;

-- The questions left, in the stored form a base file holds, byte for byte. Each question is
-- here once (the import, which alone adds questions a base may hold already, judges them one
-- import at a time): two rows of one question could go to two hosts at once. The functions
-- below fill draw_key with question_key(body); id keeps the order questions came in, for a copy.
-- A row is never updated, and a draw removes the rows it locked by their place (ctid): the key's
-- index is the table's one index, which keeps an import of many questions cheap.
CREATE TABLE quizgen.questions (
    id bigint GENERATED ALWAYS AS IDENTITY,
    body bytea NOT NULL CHECK (length(body) > 0
                               AND position('\x0a'::bytea IN body) = 0
                               AND position('\x0d'::bytea IN body) = 0
                               AND position('\x00'::bytea IN body) = 0),
    draw_key bigint NOT NULL
);
CREATE INDEX questions_draw_key ON quizgen.questions (draw_key);

-- The history: every draw, return and import, oldest first by id. The time is the server's;
-- utc_offset is the offset of the client's local time, so that the time reads as the host who
-- made the event saw it. login is the role that logged in; host, the client's host name.
CREATE TABLE quizgen.events (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    at timestamptz NOT NULL DEFAULT now(),
    utc_offset integer NOT NULL,
    kind text NOT NULL CHECK (kind IN ('draw', 'return', 'import')),
    login text NOT NULL,
    host text NOT NULL,
    -- the id a client made for its draw, so that it can learn the draw's outcome after a
    -- connection lost once the commit was sent
    client_draw uuid UNIQUE CHECK (client_draw IS NULL OR kind = 'draw'),
    -- the draw a return returns; none for a return copied from a file base's history
    returns bigint UNIQUE REFERENCES quizgen.events (id) CHECK (returns IS NULL OR kind = 'return')
);

-- Each event's questions, in order.
CREATE TABLE quizgen.event_questions (
    event_id bigint NOT NULL,
    position integer NOT NULL,
    body bytea NOT NULL,
    PRIMARY KEY (event_id, position)
);

-- The questions asked: drawn more often than returned, by `times`, each once. last_event is
-- the last draw or return of the question: a return puts back only the questions its draw was
-- the last event of.
CREATE TABLE quizgen.asked (
    draw_key bigint NOT NULL,
    body bytea NOT NULL,
    times integer NOT NULL CHECK (times > 0),
    last_event bigint NOT NULL
);
CREATE INDEX asked_draw_key ON quizgen.asked (draw_key);

-- How many questions are left, kept in shards so that hosts drawing at once seldom change the
-- same row: the count is their sum, never a scan of the questions.
CREATE TABLE quizgen.tally (
    shard integer PRIMARY KEY,
    questions bigint NOT NULL
);
INSERT INTO quizgen.tally SELECT shard, 0 FROM generate_series(0, 63) AS shard;

-- Called only by the functions below, with their rights.
CREATE FUNCTION quizgen.adjust_tally(delta bigint) RETURNS void
LANGUAGE sql SET search_path = quizgen, pg_temp AS $$
    UPDATE quizgen.tally SET questions = questions + delta WHERE shard = pg_backend_pid() % 64;
$$;

CREATE FUNCTION quizgen.schema_version() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = quizgen, pg_temp AS $$
    SELECT version FROM quizgen.schema_info;
$$;

CREATE FUNCTION quizgen.questions_left() RETURNS bigint
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = quizgen, pg_temp AS $$
    SELECT coalesce(sum(questions), 0)::bigint FROM quizgen.tally;
$$;

-- Draws up to `wanted` questions at random among those left: they leave the base, become
-- asked, and the draw is recorded, all in the caller's transaction. A draw whose id is in the
-- history already is not made again: its questions are returned as they were drawn.
CREATE FUNCTION quizgen.draw(wanted integer, client_draw uuid, client_host text,
                             client_offset integer)
RETURNS TABLE (event_id bigint, question bytea)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quizgen, pg_temp AS $$
DECLARE
    made bigint;
    start bigint := floor((random() - 0.5) * 18446744073709551616.0)::bigint;
    taken integer := 0;
    more integer;
    pass integer;
BEGIN
    IF wanted IS NULL OR wanted < 0 OR client_draw IS NULL THEN
        RAISE EXCEPTION 'a draw needs a count and an id' USING ERRCODE = 'invalid_parameter_value';
    END IF;
    -- Whoever asks for this draw's outcome waits until its transaction has ended.
    PERFORM pg_advisory_xact_lock(hashtextextended(client_draw::text, 0));
    SELECT e.id INTO made FROM quizgen.events e WHERE e.client_draw = draw.client_draw;
    IF FOUND THEN
        RETURN QUERY SELECT made, q.body FROM quizgen.event_questions q
                     WHERE q.event_id = made ORDER BY q.position;
        RETURN;
    END IF;
    INSERT INTO quizgen.events (utc_offset, kind, login, host, client_draw)
    VALUES (client_offset, 'draw', session_user, client_host, draw.client_draw)
    RETURNING id INTO made;
    -- From the random start to the end of the key, then from its beginning. Rows another
    -- transaction holds are skipped, never waited for; the choice is made once (MATERIALIZED),
    -- so that no more rows are removed than were locked.
    FOR pass IN 1..2 LOOP
        EXIT WHEN taken >= wanted;
        WITH chosen AS MATERIALIZED (
            SELECT q.ctid FROM quizgen.questions q
            WHERE (pass = 1 AND q.draw_key >= start) OR (pass = 2 AND q.draw_key < start)
            ORDER BY q.draw_key
            LIMIT wanted - taken
            FOR UPDATE SKIP LOCKED
        ), removed AS (
            DELETE FROM quizgen.questions q
            WHERE q.ctid = ANY (ARRAY (SELECT c.ctid FROM chosen c))
            RETURNING q.body, q.draw_key
        ), recorded AS (
            INSERT INTO quizgen.event_questions (event_id, position, body)
            SELECT made, taken + row_number() OVER (ORDER BY r.draw_key), r.body FROM removed r
            RETURNING 1
        ), marked AS (
            -- a question left is asked by no one: its row is new
            INSERT INTO quizgen.asked (draw_key, body, times, last_event)
            SELECT r.draw_key, r.body, 1, made FROM removed r
        )
        SELECT count(*) INTO more FROM recorded;
        taken := taken + more;
    END LOOP;
    IF taken = 0 THEN
        -- Nothing was left: nothing is recorded.
        DELETE FROM quizgen.events e WHERE e.id = made;
        RETURN;
    END IF;
    PERFORM quizgen.adjust_tally(-taken);
    RETURN QUERY SELECT made, q.body FROM quizgen.event_questions q
                 WHERE q.event_id = made ORDER BY q.position;
END;
$$;

-- The outcome of the draw a client made with this id: its event and questions, or nothing
-- where it was not made. A draw still in progress with that id is waited for.
CREATE FUNCTION quizgen.draw_outcome(client_draw uuid)
RETURNS TABLE (event_id bigint, question bytea)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quizgen, pg_temp AS $$
BEGIN
    PERFORM pg_advisory_xact_lock(hashtextextended(client_draw::text, 0));
    RETURN QUERY SELECT e.id, q.body FROM quizgen.events e
                 JOIN quizgen.event_questions q ON q.event_id = e.id
                 WHERE e.client_draw = draw_outcome.client_draw ORDER BY q.position;
END;
$$;

-- Returns a draw: puts back those of its questions that no later event has drawn or
-- returned, and records the return, naming the draw. A draw is returned once.
CREATE FUNCTION quizgen.return_draw(draw_event bigint, client_host text, client_offset integer)
RETURNS TABLE (event_id bigint, question bytea)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quizgen, pg_temp AS $$
DECLARE
    drawn_kind text;
    made bigint;
    back integer;
    restored integer;
BEGIN
    -- Two returns of one draw at once: the second waits here, then finds the first.
    SELECT e.kind INTO drawn_kind FROM quizgen.events e WHERE e.id = draw_event FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'no event %', draw_event USING ERRCODE = 'QG001';
    END IF;
    IF drawn_kind <> 'draw' THEN
        RAISE EXCEPTION 'event % is no draw', draw_event USING ERRCODE = 'QG002';
    END IF;
    IF EXISTS (SELECT 1 FROM quizgen.events e WHERE e.returns = draw_event) THEN
        RAISE EXCEPTION 'draw % was returned already', draw_event USING ERRCODE = 'QG003';
    END IF;
    INSERT INTO quizgen.events (utc_offset, kind, login, host, returns)
    VALUES (client_offset, 'return', session_user, client_host, draw_event)
    RETURNING id INTO made;
    WITH going AS MATERIALIZED (
        SELECT q.position, q.body, a.draw_key, a.times FROM quizgen.event_questions q
        JOIN quizgen.asked a ON a.draw_key = quizgen.question_key(q.body) AND a.body = q.body
        WHERE q.event_id = draw_event AND a.last_event = draw_event
        ORDER BY q.position
        FOR UPDATE OF a
    ), recorded AS (
        INSERT INTO quizgen.event_questions (event_id, position, body)
        SELECT made, row_number() OVER (ORDER BY g.position), g.body FROM going g
        RETURNING 1
    ), still_asked AS (
        UPDATE quizgen.asked a SET times = a.times - 1, last_event = made
        FROM going g WHERE a.draw_key = g.draw_key AND a.body = g.body AND g.times > 1
    ), unasked AS (
        DELETE FROM quizgen.asked a USING going g
        WHERE a.draw_key = g.draw_key AND a.body = g.body AND g.times = 1
    ), put_back AS (
        -- an asked question is in no base: its row is new
        INSERT INTO quizgen.questions (body, draw_key)
        SELECT g.body, g.draw_key FROM going g WHERE g.times = 1 ORDER BY g.position
        RETURNING 1
    )
    SELECT (SELECT count(*) FROM recorded), (SELECT count(*) FROM put_back)
    INTO back, restored;
    IF back = 0 THEN
        RAISE EXCEPTION 'every question of draw % was drawn or returned by a later event',
            draw_event USING ERRCODE = 'QG004';
    END IF;
    PERFORM quizgen.adjust_tally(restored);
    RETURN QUERY SELECT made, q.body FROM quizgen.event_questions q
                 WHERE q.event_id = made ORDER BY q.position;
END;
$$;

-- Adds the questions that are neither in the base, nor asked, nor earlier in the import, and
-- records them, in their order, as one import. Counts as a base file's import does: a question
-- twice in the import counts as in the base once its first is added. Imports are made one at a
-- time, so that two hosts importing one question at once add it once.
CREATE FUNCTION quizgen.import(lines bytea[], client_host text, client_offset integer)
RETURNS TABLE (added bigint, in_base bigint, asked bigint)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quizgen, pg_temp AS $$
DECLARE
    made bigint;
    new_questions bigint;
BEGIN
    -- Another import is waited for as long as it takes; the caller may still give up.
    PERFORM set_config('lock_timeout', '0', true);
    PERFORM pg_advisory_xact_lock(hashtextextended('quizgen import', 0));
    INSERT INTO quizgen.events (utc_offset, kind, login, host)
    VALUES (client_offset, 'import', session_user, client_host)
    RETURNING id INTO made;
    -- A large import is judged by joins over the whole tables, never by a look-up a line: the
    -- planner cannot tell an array's length.
    IF cardinality(lines) > 10000 THEN
        PERFORM set_config('enable_nestloop', 'off', true);
        PERFORM set_config('work_mem', '256MB', true);
    END IF;
    -- Each line judged once: a (asked), r (earlier in the import), b (in the base), n (new).
    RETURN QUERY
    WITH incoming AS MATERIALIZED (
        SELECT t.body, t.ord, quizgen.question_key(t.body) AS draw_key
        FROM unnest(lines) WITH ORDINALITY AS t (body, ord)
        WHERE length(t.body) > 0
    ), judged AS MATERIALIZED (
        SELECT i.body, i.ord, i.draw_key,
               CASE WHEN a.draw_key IS NOT NULL THEN 'a'
                    WHEN row_number() OVER (PARTITION BY i.draw_key, i.body ORDER BY i.ord) > 1
                    THEN 'r'
                    WHEN q.draw_key IS NOT NULL THEN 'b'
                    ELSE 'n' END AS fate
        FROM incoming i
        LEFT JOIN quizgen.asked a ON a.draw_key = i.draw_key AND a.body = i.body
        LEFT JOIN quizgen.questions q ON q.draw_key = i.draw_key AND q.body = i.body
    ), added_rows AS (
        -- in the order of their keys, so that the key's index takes them in one pass
        INSERT INTO quizgen.questions (body, draw_key)
        SELECT j.body, j.draw_key FROM judged j WHERE j.fate = 'n' ORDER BY j.draw_key
        RETURNING 1
    ), recorded AS (
        INSERT INTO quizgen.event_questions (event_id, position, body)
        SELECT made, row_number() OVER (ORDER BY j.ord), j.body FROM judged j WHERE j.fate = 'n'
        RETURNING 1
    )
    SELECT (SELECT count(*) FROM added_rows), count(*) FILTER (WHERE j.fate IN ('r', 'b')),
           count(*) FILTER (WHERE j.fate = 'a')
    FROM judged j;
    SELECT count(*) INTO new_questions FROM quizgen.event_questions q WHERE q.event_id = made;
    IF new_questions = 0 THEN
        -- Nothing new: nothing is recorded.
        DELETE FROM quizgen.events e WHERE e.id = made;
    ELSE
        PERFORM quizgen.adjust_tally(new_questions);
    END IF;
END;
$$;

-- The history after the event `after` (0: all of it), oldest first, a row per question; an
-- event without questions has one row with none.
CREATE FUNCTION quizgen.history(after bigint)
RETURNS TABLE (event_id bigint, at_seconds bigint, utc_offset integer, kind text, login text,
               host text, returns bigint, client_draw uuid, question bytea)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = quizgen, pg_temp AS $$
    SELECT e.id, floor(extract(epoch FROM e.at))::bigint, e.utc_offset, e.kind, e.login, e.host,
           e.returns, e.client_draw, q.body
    FROM quizgen.events e LEFT JOIN quizgen.event_questions q ON q.event_id = e.id
    WHERE e.id > after
    ORDER BY e.id, q.position;
$$;

-- What a host's role may do: call these, and nothing else.
DO $$
BEGIN
    CREATE ROLE quizgen_host NOLOGIN;
EXCEPTION
    -- made with another database's base of this cluster, or by a first import at this moment
    WHEN duplicate_object OR unique_violation THEN NULL;
END;
$$;
REVOKE ALL ON ALL TABLES IN SCHEMA quizgen FROM PUBLIC;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA quizgen FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA quizgen FROM PUBLIC;
GRANT USAGE ON SCHEMA quizgen TO quizgen_host;
GRANT EXECUTE ON FUNCTION quizgen.schema_version(), quizgen.questions_left(),
    quizgen.draw(integer, uuid, text, integer), quizgen.draw_outcome(uuid),
    quizgen.return_draw(bigint, text, integer), quizgen.import(bytea[], text, integer),
    quizgen.history(bigint)
    TO quizgen_host;
