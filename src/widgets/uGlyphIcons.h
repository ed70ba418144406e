#pragma once
// The small icons of the buttons and menus, drawn by the program itself.

#include <QIcon>

enum class TGlyph {
    Add, Edit, Delete, Up, Down, Refresh, Clear, Search, List, Star, Numbers,
    Import, Export, Save, Cancel, Folder, Picture, Settings, Play, FullScreen, Exit, Web, Shortcut, Back,
};

// A small icon drawn by the program: a coloured tile with a white glyph.
QIcon GlyphIcon(TGlyph glyph, int size = 20);
