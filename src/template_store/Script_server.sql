-- The shared card log and templates on the database server: the tables of the local file with
-- what several desks need besides (the desk's name, the template's change stamp). Runs on every
-- first connection of a desk, under a lock, so desks starting together make them once.
SELECT pg_advisory_xact_lock(7461636172);

CREATE TABLE IF NOT EXISTS pictora_schema (version INTEGER NOT NULL);

CREATE TABLE IF NOT EXISTS card (
    card_name TEXT NOT NULL PRIMARY KEY,
    stamp BIGINT NOT NULL DEFAULT 0,
    desk TEXT NOT NULL DEFAULT '',
    changed TIMESTAMPTZ NOT NULL DEFAULT now()
);

CREATE TABLE IF NOT EXISTS card_side (
    card_name TEXT NOT NULL,
    side TEXT NOT NULL,
    background TEXT,
    orientation TEXT NOT NULL,
    PRIMARY KEY (card_name, side),
    FOREIGN KEY (card_name) REFERENCES card (card_name) ON DELETE CASCADE
);

-- position keeps the fields' designed order, as the local file's row order does.
CREATE TABLE IF NOT EXISTS card_field (
    card_name TEXT NOT NULL,
    side TEXT NOT NULL,
    camp TEXT NOT NULL,
    text TEXT,
    X DOUBLE PRECISION NOT NULL DEFAULT 0,
    Y DOUBLE PRECISION NOT NULL DEFAULT 0,
    W DOUBLE PRECISION NOT NULL DEFAULT 100,
    H DOUBLE PRECISION NOT NULL DEFAULT 30,
    font_type TEXT NOT NULL,
    font_size DOUBLE PRECISION NOT NULL,
    font_color BIGINT NOT NULL,
    bold INTEGER NOT NULL,
    italic INTEGER NOT NULL,
    underlined INTEGER NOT NULL,
    align INTEGER NOT NULL,
    justify INTEGER NOT NULL,
    position INTEGER NOT NULL,
    PRIMARY KEY (card_name, side, camp),
    FOREIGN KEY (card_name, side) REFERENCES card_side (card_name, side) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS card_field_option (
    card_name TEXT NOT NULL,
    side TEXT NOT NULL,
    camp TEXT NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (card_name, side, camp, name),
    FOREIGN KEY (card_name, side, camp) REFERENCES card_field (card_name, side, camp) ON DELETE CASCADE
);

-- row_key is made by the desk when it logs the card: a row sent again after a lost answer is
-- the same row, never a second one.
CREATE TABLE IF NOT EXISTS card_log (
    id BIGSERIAL PRIMARY KEY,
    row_key TEXT NOT NULL UNIQUE,
    time TEXT NOT NULL,
    user_id TEXT NOT NULL,
    user_name TEXT,
    template_name TEXT,
    printer TEXT,
    sides INTEGER NOT NULL DEFAULT 0,
    card_number TEXT,
    outcome TEXT NOT NULL,
    reason TEXT,
    card_holds TEXT,
    server_state TEXT,
    desk TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS card_log_time ON card_log (time, user_id, user_name);

INSERT INTO pictora_schema (version) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM pictora_schema);
