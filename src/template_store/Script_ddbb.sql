-- Schema and seed templates of the card template database. Runs on every
-- connect: tables and seed rows are only added where they are missing.
-- seed_background() answers the base64 text of the seed background PNG. The program then sets
-- PRAGMA user_version to the schema version this script makes (1: the options table).
BEGIN TRANSACTION;

CREATE TABLE IF NOT EXISTS card (
    card_name TEXT NOT NULL UNIQUE,
    PRIMARY KEY (card_name)
);

CREATE TABLE IF NOT EXISTS card_side (
    card_name TEXT NOT NULL,
    side TEXT NOT NULL,
    background TEXT,
    orientation TEXT NOT NULL,
    PRIMARY KEY (card_name, side),
    FOREIGN KEY (card_name) REFERENCES card (card_name) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS card_field (
    card_name TEXT NOT NULL,
    side TEXT NOT NULL,
    camp TEXT NOT NULL,
    text TEXT,
    X NUMERIC NOT NULL DEFAULT 0,
    Y NUMERIC NOT NULL DEFAULT 0,
    W NUMERIC NOT NULL DEFAULT 100,
    H NUMERIC NOT NULL DEFAULT 30,
    font_type TEXT NOT NULL,
    font_size NUMERIC NOT NULL,
    font_color INTEGER NOT NULL,
    bold NUMERIC NOT NULL,
    italic NUMERIC NOT NULL,
    underlined NUMERIC NOT NULL,
    align INTEGER NOT NULL,
    justify INTEGER NOT NULL,
    PRIMARY KEY (card_name, side, camp),
    FOREIGN KEY (card_name, side) REFERENCES card_side (card_name, side) ON DELETE CASCADE
);

-- Options of a field that the row above has no column for, one row each, written only when not at
-- their default. An earlier version neither reads nor writes them; deleting its field deletes them.
CREATE TABLE IF NOT EXISTS card_field_option (
    card_name TEXT NOT NULL,
    side TEXT NOT NULL,
    camp TEXT NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (card_name, side, camp, name),
    FOREIGN KEY (card_name, side, camp) REFERENCES card_field (card_name, side, camp) ON DELETE CASCADE
);

INSERT OR IGNORE INTO card (card_name) VALUES ('template-1'), ('template-2');

INSERT OR IGNORE INTO card_side (card_name, side, background, orientation) VALUES
    ('template-2', 'front', seed_background(), 'Landscape'),
    ('template-2', 'back', NULL, 'Landscape'),
    ('template-1', 'front', seed_background(), 'Landscape'),
    ('template-1', 'back', NULL, 'Landscape');

INSERT OR IGNORE INTO card_field (card_name, side, camp, text, X, Y, W, H, font_type, font_size, font_color,
                                  bold, italic, underlined, align, justify) VALUES
    ('template-1', 'front', 'email', '', 68.8000183105469, 129.599990844727, 290.800048828125,
     36.4000091552734, 'Arial', 20, 4278190080, 0, 0, 0, 1, 0),
    ('template-1', 'front', 'name', '', 69.6000671386719, 85.6000061035156, 291.60009765625,
     36.4000244140625, 'Arial', 25, 4280425959, 0, 0, 0, 1, 1),
    ('template-1', 'front', 'user_group', '', 67.1999816894531, 178.400009155273, 293.200012207031,
     36.3999938964844, 'Arial', 20, 4286545534, 0, 0, 0, 1, 0),
    ('template-2', 'front', '<free>', '{name}' || char(13, 10) || '{phone}' || char(13, 10) || '{user_group}',
     16.8000793457031, 74.4000091552734, 258.800048828125, 177.199981689453, 'Arial', 25, 4278662333,
     1, 0, 0, 1, 1),
    ('template-2', 'front', 'photo', '', 303.333374023438, 21.5333404541016, 115.999984741211,
     152.631561279297, 'Arial', 12, 4278190080, 0, 0, 0, 0, 0),
    ('template-2', 'front', 'user_id', '', 284.000030517578, 198.400024414062, 143.599975585938,
     53.2000122070313, 'Arial', 40, 4281088970, 0, 0, 0, 2, 0);

COMMIT;
