-- orders by date: select, then drop nothing
create table "Order" (
  id integer primary key,
  "select" varchar(20) not null,
  note varchar(80) default 'from the end'
);
/* a comment that spans lines:
   drop table "Order"; */
select o.id, count(*) as n
  from "Order" o
 where o.note <> 'It''s the end' and o."select" is not null
 group by o.id order by o.id desc;
select table_name from information_schema.tables where table_schema = 'public';
select `key` from `user` where `user`.`level` > 1;
create or replace function note_of(o_id integer) returns text as $$
  select note from "Order" where id = o_id
$$ language sql stable;
comment on table "Order" is $$the customer's orders$$;
select note_of(1) as note, count(*) from "Order";
\echo Use "CREATE EXTENSION demo" to load this file. \quit
create function tagged_of(o_id integer) returns text as $BODY$
  select 'end' from "Order" where id = o_id
$BODY$ language sql;
do $_$ begin perform 1; raise notice $m$the end$m$; end $_$;
select $1 from "Order";
select public.max(t.count), max(n) from public.t;
create function f(out cost float) returns float as 'select 1' language sql cost 100;
create function one_of() returns int as -- the body:
$$ select 1 $$ language sql;
do language 'plpgsql' $$ begin perform 1; end $$;
