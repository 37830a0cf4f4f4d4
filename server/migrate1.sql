-- SPDX-License-Identifier: GPL-3.0-or-later
-- From version 1 of the schema to version 2, in the transaction of the owner's first connection
-- with a quizgen that knows version 2: the old schema is set aside under another name, the new
-- one made by schema.sql (run just before these statements), every row moved over, and the old
-- schema dropped. Version 1 kept the questions left, the questions asked and the history's
-- questions as bytes in three tables; version 2 keeps each question once by its key.

-- Every question once: one left, one asked (with how often and its last draw or return), or one
-- only the history names.
INSERT INTO quizgen.questions (key, body, in_base, times, last_event, place)
SELECT DISTINCT ON (x.key) x.key, x.body, x.in_base, x.times, x.last_event, x.place
FROM (SELECT quizgen.question_key(q.body) AS key, q.body, true AS in_base, 0 AS times,
             NULL::bigint AS last_event, q.id AS place, 0 AS pass
      FROM quizgen_v1.questions q
      UNION ALL
      SELECT quizgen.question_key(a.body), a.body, false, a.times, a.last_event, 0, 1
      FROM quizgen_v1.asked a
      UNION ALL
      SELECT quizgen.question_key(eq.body), eq.body, false, 0, NULL, 0, 2
      FROM quizgen_v1.event_questions eq) x
ORDER BY x.key, x.pass, x.place;

-- The history with its own ids, oldest first, so that a return's draw is there before it.
INSERT INTO quizgen.events (id, at, utc_offset, kind, login, host, questions, client_draw,
                            returns)
SELECT e.id, e.at, e.utc_offset, e.kind, e.login, e.host,
       (SELECT count(*) FROM quizgen_v1.event_questions eq WHERE eq.event_id = e.id),
       e.client_draw, e.returns
FROM quizgen_v1.events e
ORDER BY e.id;
SELECT setval(pg_get_serial_sequence('quizgen.events', 'id'),
              greatest((SELECT max(id) FROM quizgen.events), 1),
              (SELECT max(id) FROM quizgen.events) IS NOT NULL);

INSERT INTO quizgen.event_questions (event_id, position, key)
SELECT eq.event_id, eq.position, quizgen.question_key(eq.body) FROM quizgen_v1.event_questions eq;

UPDATE quizgen.tally
SET questions = CASE WHEN shard = 0
                     THEN (SELECT count(*) FROM quizgen.questions WHERE in_base) ELSE 0 END;

DROP SCHEMA quizgen_v1 CASCADE;
