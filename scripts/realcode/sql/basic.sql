-- Tables, inserts, queries, joins, indexes, aggregates, printf, views,
-- triggers, constraints and transactions.
.headers on
.mode list
CREATE TABLE dept(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, budget REAL);
CREATE TABLE emp(id INTEGER PRIMARY KEY, name TEXT, dept INTEGER REFERENCES dept(id), salary INTEGER, hired TEXT);
INSERT INTO dept VALUES (1, 'Engineering', 1500000.5), (2, 'Sales', 650000), (3, 'Support', 300000.25), (4, 'Empty', NULL);
INSERT INTO emp(name, dept, salary, hired) VALUES
  ('Ada', 1, 9800, '2019-03-01'), ('Brian', 1, 8700, '2020-07-15'), ('Chen', 2, 6100, '2018-01-31'),
  ('Dana', 2, 6400, '2021-11-02'), ('Eve', 3, 4300, '2022-02-28'), ('Farid', 1, 9100, '2017-09-09'),
  ('Gita', NULL, 5000, '2023-05-05'), ('Hugo', 3, 4700, '2016-12-24');
SELECT name, salary FROM emp WHERE salary > 6000 ORDER BY salary DESC;
SELECT e.name, d.name AS dept FROM emp e JOIN dept d ON e.dept = d.id ORDER BY d.name, e.name;
SELECT d.name, count(e.id) AS n, coalesce(sum(e.salary), 0) AS total, round(avg(e.salary), 2) AS mean,
       min(e.salary), max(e.salary), group_concat(e.name, '/')
  FROM dept d LEFT JOIN emp e ON e.dept = d.id GROUP BY d.id ORDER BY d.id;
SELECT dept, count(*) FROM emp GROUP BY dept HAVING count(*) > 1 ORDER BY dept;
SELECT name FROM emp WHERE dept IN (SELECT id FROM dept WHERE budget > 500000) ORDER BY name;
SELECT name, salary, (SELECT max(salary) FROM emp e2 WHERE e2.dept = e.dept) AS top FROM emp e ORDER BY id;
CREATE INDEX emp_salary ON emp(salary);
CREATE INDEX emp_dept_name ON emp(dept, name);
EXPLAIN QUERY PLAN SELECT name FROM emp WHERE salary BETWEEN 5000 AND 9000;
SELECT name FROM emp WHERE salary BETWEEN 5000 AND 9000 ORDER BY salary;
SELECT name FROM emp WHERE dept = 1 ORDER BY name;
-- printf and the string and number functions.
SELECT printf('%5d|%-6s|%08.3f|%x|%e|%q|%Q|%w|%%', 42, 'ab', 3.14159, 255, 12345.678, 'it''s', 'q''d', 'w"x');
SELECT printf('%,d', 1234567), printf('%.2f', 2.675), printf('%10.4g', 1e-7), printf('%c', 'xyz'), printf('%s', NULL);
SELECT format('%-10s|', name) || printf('%6.1f', salary / 3.0) FROM emp ORDER BY id LIMIT 3;
SELECT upper('mixed Case'), lower('MIXED'), length('héllo'), substr('abcdefgh', 3, 4), replace('a-b-c', '-', '+'),
       instr('hello', 'll'), trim('  x  '), ltrim('xxy', 'x'), hex('AB'), quote('o''k'), char(72, 105), unicode('A');
SELECT abs(-5), 7 / 2, 7 % 3, 7.0 / 2, round(2.5), round(-2.5), round(1.23456, 3), max(1, 5, 3), min('b', 'a'),
       typeof(1), typeof(1.0), typeof('1'), typeof(NULL), typeof(x'00'), CAST('12abc' AS INTEGER), CAST(3.9 AS INTEGER);
SELECT 9223372036854775807 + 0, -9223372036854775808, 1e308 * 10, 0.1 + 0.2, 1 / 0, 'a' || NULL IS NULL;
SELECT date('2024-01-31', '+1 month'), date('2024-02-29', '+1 year'), strftime('%Y-%j %w', '2023-12-31'),
       julianday('2000-01-01'), time('12:34:56', '+90 minutes'), datetime(0, 'unixepoch');
SELECT 'abc' LIKE 'A%', 'abc' GLOB 'A*', 'x' BETWEEN 'a' AND 'z', 'B' = 'b' COLLATE NOCASE, coalesce(NULL, NULL, 3),
       nullif(1, 1), ifnull(NULL, 'dflt'), iif(1 > 2, 'yes', 'no'),
       CASE WHEN 5 > 3 THEN 'five' ELSE 'three' END;
-- Views, triggers, constraints.
CREATE VIEW payroll AS SELECT d.name AS dept, sum(e.salary) AS total FROM emp e JOIN dept d ON d.id = e.dept GROUP BY d.name;
SELECT * FROM payroll ORDER BY total DESC;
CREATE TABLE audit(what TEXT, n INTEGER);
CREATE TRIGGER emp_ins AFTER INSERT ON emp BEGIN INSERT INTO audit VALUES ('insert ' || new.name, new.salary); END;
CREATE TRIGGER emp_upd AFTER UPDATE OF salary ON emp BEGIN INSERT INTO audit VALUES ('raise ' || new.name, new.salary - old.salary); END;
INSERT INTO emp(name, dept, salary, hired) VALUES ('Iris', 2, 5900, '2024-01-02');
UPDATE emp SET salary = salary + 100 WHERE dept = 3;
SELECT * FROM audit ORDER BY rowid;
INSERT INTO dept VALUES (5, 'Sales', 1);
SELECT count(*) FROM dept;
-- Transactions: rollback, savepoints, commit.
BEGIN;
DELETE FROM emp WHERE dept = 1;
SELECT count(*) FROM emp;
ROLLBACK;
SELECT count(*) FROM emp;
BEGIN;
SAVEPOINT a;
UPDATE emp SET salary = 0;
ROLLBACK TO a;
UPDATE emp SET salary = salary * 2 WHERE name = 'Gita';
RELEASE a;
COMMIT;
SELECT name, salary FROM emp WHERE name IN ('Gita', 'Ada') ORDER BY name;
-- Upsert, RETURNING, window functions, a recursive CTE, JSON.
CREATE TABLE kv(k TEXT PRIMARY KEY, v INTEGER);
INSERT INTO kv VALUES ('a', 1), ('b', 2);
INSERT INTO kv VALUES ('a', 10) ON CONFLICT(k) DO UPDATE SET v = v + excluded.v;
INSERT INTO kv VALUES ('c', 3) RETURNING k, v * 100;
SELECT * FROM kv ORDER BY k;
SELECT name, dept, salary, row_number() OVER (PARTITION BY dept ORDER BY salary DESC) AS rk,
       sum(salary) OVER (ORDER BY id ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) AS run,
       lag(name) OVER (ORDER BY id) AS prev FROM emp ORDER BY id;
WITH RECURSIVE fib(n, a, b) AS (SELECT 1, 0, 1 UNION ALL SELECT n + 1, b, a + b FROM fib WHERE n < 60)
  SELECT n, a FROM fib WHERE n % 10 = 0;
SELECT json_object('name', name, 'salary', salary) FROM emp WHERE id <= 2 ORDER BY id;
SELECT json_extract('{"a":[1,2,{"b":"x"}]}', '$.a[2].b'), json_array_length('[1,2,3]'), json('{"z" : 1 }');
SELECT key, value FROM json_each('{"p":1,"q":[2,3]}') ORDER BY key;
.mode column
SELECT id, name, salary FROM emp ORDER BY id LIMIT 4;
.mode csv
SELECT name, hired FROM emp ORDER BY hired LIMIT 3;
.mode insert emp2
SELECT id, name FROM emp WHERE id < 3;
