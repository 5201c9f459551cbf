-- Makes the database user and the database that Pictora's desks share. Run it once as a
-- PostgreSQL superuser, giving the desks' password:
--   psql -U postgres -v password='the desks password' -f pictora-server.sql
-- The desks make their tables on first use.
\set ON_ERROR_STOP on
CREATE ROLE pictora LOGIN PASSWORD :'password';
CREATE DATABASE pictora OWNER pictora ENCODING 'UTF8' TEMPLATE template0;
REVOKE ALL ON DATABASE pictora FROM PUBLIC;
GRANT CONNECT ON DATABASE pictora TO pictora;
