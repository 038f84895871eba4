-- orders by date: select, then drop nothing
CREATE TABLE "Order" (
  id INTEGER PRIMARY KEY,
  "select" VARCHAR(20) NOT NULL,
  note VARCHAR(80) DEFAULT 'from the end'
);
/* a comment that spans lines:
   drop table "Order"; */
SELECT o.id, COUNT(*) AS n
  FROM "Order" o
 WHERE o.note <> 'It''s the end' AND o."select" IS NOT NULL
 GROUP BY o.id ORDER BY o.id DESC;
SELECT table_name FROM INFORMATION_SCHEMA.TABLES WHERE table_schema = 'public';
SELECT `key` FROM `user` WHERE `user`.`level` > 1;
CREATE OR REPLACE FUNCTION note_of(o_id INTEGER) RETURNS text AS $$
  SELECT note FROM "Order" WHERE id = o_id
$$ LANGUAGE SQL STABLE;
COMMENT ON TABLE "Order" IS $$the customer's orders$$;
SELECT note_of(1) AS note, COUNT(*) FROM "Order";
\echo Use "CREATE EXTENSION demo" to load this file. \quit
CREATE FUNCTION tagged_of(o_id INTEGER) RETURNS text AS $BODY$
  SELECT 'end' FROM "Order" WHERE id = o_id
$BODY$ LANGUAGE SQL;
do $_$ BEGIN perform 1; raise notice $m$the end$m$; END $_$;
SELECT $1 FROM "Order";
SELECT public.max(t.count), MAX(n) FROM public.t;
CREATE FUNCTION f(OUT cost FLOAT) RETURNS FLOAT AS 'select 1' LANGUAGE SQL COST 100;
CREATE FUNCTION one_of() RETURNS INT AS -- the body:
$$ SELECT 1 $$ LANGUAGE SQL;
do LANGUAGE 'plpgsql' $$ BEGIN perform 1; END $$;
