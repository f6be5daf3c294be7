this is not music
