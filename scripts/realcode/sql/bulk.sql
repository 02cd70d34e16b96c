-- Enough rows for B-tree pages to split and merge, an index over them,
-- aggregates and updates in transactions, deletes, VACUUM.
PRAGMA page_size = 1024;
PRAGMA journal_mode = DELETE;
CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER, s TEXT, r REAL, b BLOB);
BEGIN;
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000)
  INSERT INTO t SELECT i, (i * 7919) % 10007, printf('row-%06d-%s', i, substr('abcdefghijklmnopqrstuvwxyz', i % 26 + 1, 5)),
                       i / 7.0, zeroblob(i % 50) FROM c;
COMMIT;
CREATE INDEX t_k ON t(k);
CREATE INDEX t_s ON t(s DESC);
SELECT count(*), sum(k), min(s), max(s), round(sum(r), 3), sum(length(b)) FROM t;
SELECT k, count(*) FROM t WHERE k < 20 GROUP BY k ORDER BY k;
SELECT id, s FROM t WHERE k = 5000;
SELECT count(*) FROM t WHERE s LIKE 'row-01%';
SELECT k % 10 AS bucket, count(*), avg(id), total(r) FROM t GROUP BY bucket ORDER BY bucket;
BEGIN;
UPDATE t SET s = upper(s), r = -r WHERE id % 3 = 0;
DELETE FROM t WHERE id % 5 = 0;
COMMIT;
SELECT count(*), sum(id), count(DISTINCT k), sum(r < 0) FROM t;
SELECT id, s, r FROM t WHERE id BETWEEN 2995 AND 3005 ORDER BY id;
SELECT a.id, b.id FROM t a JOIN t b ON a.k = b.k AND a.id < b.id ORDER BY a.id LIMIT 5;
BEGIN;
DELETE FROM t WHERE id > 100;
ROLLBACK;
SELECT count(*) FROM t;
DELETE FROM t WHERE id % 2 = 0;
VACUUM;
SELECT count(*), sum(k) FROM t;
SELECT s FROM t ORDER BY s DESC LIMIT 3;
PRAGMA integrity_check;
