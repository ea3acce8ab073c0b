<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Version %1 (%2)</source>
        <translation>Version %1 (%2)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>AlertDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BrandLogo</name>
    <message>
        <source>quorGlyphwick</source>
        <translation>quorGlyphwick</translation>
    </message>
</context>
<context>
    <name>CliText</name>
    <message>
        <source>Shows this help.</source>
        <translation>Affiche cette aide.</translation>
    </message>
    <message>
        <source>This command takes no argument.
</source>
        <translation>Cette commande ne prend pas d&apos;argument.
</translation>
    </message>
    <message>
        <source>Exactly one PICTURE is needed.
</source>
        <translation>Il faut une seule IMAGE.
</translation>
    </message>
    <message>
        <source>Light letters on a dark ground.</source>
        <translation>Lettres claires sur fond sombre.</translation>
    </message>
    <message>
        <source>Dark letters on a light ground.</source>
        <translation>Lettres sombres sur fond clair.</translation>
    </message>
    <message>
        <source>Certain-ink threshold bias, 0 to 1 (default 0.4).</source>
        <translation>Biais du seuil d&apos;encre sûre, de 0 à 1 (0,4 par défaut).</translation>
    </message>
    <message>
        <source>Bevel recovery radius in pixels, 0 to 100 (default 6).</source>
        <translation>Rayon de récupération des biseaux en pixels, de 0 à 100 (6 par défaut).</translation>
    </message>
    <message>
        <source>Certain ink lowered where blur leaves too little of it, so that blurred thin strokes stay whole: on or off (the default).</source>
        <translation>Seuil d&apos;encre sûre abaissé là où le flou en laisse trop peu, pour que les traits fins flous restent entiers : on ou off (par défaut).</translation>
    </message>
    <message>
        <source>--light-on-dark and --dark-on-light exclude each other.</source>
        <translation>--light-on-dark et --dark-on-light s&apos;excluent.</translation>
    </message>
    <message>
        <source>--threshold expects a number from 0 to 1.</source>
        <translation>--threshold attend un nombre de 0 à 1.</translation>
    </message>
    <message>
        <source>--bevel expects a whole number from 0 to 100.</source>
        <translation>--bevel attend un entier de 0 à 100.</translation>
    </message>
    <message>
        <source>JSON output.</source>
        <translation>Sortie JSON.</translation>
    </message>
    <message>
        <source>Lists the installed font faces that a scan compares, in its order.</source>
        <translation>Liste les polices installées que l&apos;analyse compare, dans son ordre.</translation>
    </message>
    <message>
        <source>No usable installed font face.
</source>
        <translation>Aucune police installée utilisable.
</translation>
    </message>
    <message>
        <source>Picture to read.</source>
        <translation>Image à lire.</translation>
    </message>
    <message>
        <source>Text of the next line, top to bottom (repeatable); without --text, the recognised texts.</source>
        <translation>Texte de la ligne suivante, de haut en bas (répétable) ; sans --text, les textes reconnus.</translation>
    </message>
    <message>
        <source>Number of results shown (default 10).</source>
        <translation>Nombre de résultats affichés (10 par défaut).</translation>
    </message>
    <message>
        <source>Folder to write the overlay PNGs of the shown results to.</source>
        <translation>Dossier où écrire les superpositions PNG des résultats affichés.</translation>
    </message>
    <message>
        <source>Finds the font of the picture&apos;s lines among the installed fonts.</source>
        <translation>Cherche la police des lignes de l&apos;image parmi les polices installées.</translation>
    </message>
    <message>
        <source>--top expects a whole number from 1 to 120.
</source>
        <translation>--top attend un entier de 1 à 120.
</translation>
    </message>
    <message>
        <source>Order of the results: refined (by likeness: overlap, width, slant and stroke weight; the default) or overlap (by the overlap score alone).</source>
        <translation>Ordre des résultats : refined (par ressemblance : recouvrement, chasse, pente et graisse ; par défaut) ou overlap (par le seul score de recouvrement).</translation>
    </message>
    <message>
        <source>--ranking expects refined or overlap.
</source>
        <translation>--ranking attend refined ou overlap.
</translation>
    </message>
    <message>
        <source>Spacing search: each face also compared letter-spaced to the lines&apos; width, so that tracked lettering is found: on (the default) or off.</source>
        <translation>Recherche d&apos;espacement : chaque police comparée aussi avec l&apos;interlettrage qui donne la largeur des lignes, pour trouver le lettrage espacé : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>Lines compared word by word where the picture&apos;s words stand apart, so that word spacing and a misread character cost only their words: on or off (the default).</source>
        <translation>Lignes comparées mot par mot là où les mots de l&apos;image sont bien séparés, pour que l&apos;espacement des mots et un caractère mal lu ne coûtent que leurs mots : on ou off (par défaut).</translation>
    </message>
    <message>
        <source>Small lines compared with drawings made as the picture shows them: at the line&apos;s pixel height, binarised as the picture was: on (the default) or off.</source>
        <translation>Petites lignes comparées à des dessins faits comme l&apos;image les montre : à la hauteur de la ligne en pixels, binarisés comme l&apos;image l&apos;a été : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>Those small lines also compared with drawings hinted as screens draw small text, the better of the two kept: on (the default) or off.</source>
        <translation>Ces petites lignes comparées aussi à des dessins ajustés à la grille des pixels comme les écrans dessinent le petit texte, le meilleur des deux gardé : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>The best faces also compared with each keystoned line seen under small keystones more either way, each line keeping its best: on (the default) or off.</source>
        <translation>Les meilleures polices comparées aussi à chaque ligne en perspective vue sous de petites perspectives de plus dans un sens et dans l&apos;autre, chaque ligne gardant sa meilleure : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>Lines also compared with drawings without the faces&apos; kerning, as renderers without OpenType layout place letters, the better kept: on (the default) or off.</source>
        <translation>Lignes comparées aussi à des dessins sans le crénage des polices, comme placent les lettres les logiciels sans mise en page OpenType, le meilleur gardé : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>Each line&apos;s keystone fitted by the best faces of the quick pass together, the best faces also compared with the lines seen so: on (the default) or off.</source>
        <translation>La perspective de chaque ligne ajustée par les meilleures polices de la passe rapide ensemble, les meilleures polices comparées aussi aux lignes vues ainsi : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>With the keystone fit, each line&apos;s keystone fitted again by the second pass&apos;s best faces, on a finer grid, those faces also compared with the lines seen so: on (the default) or off.</source>
        <translation>Avec l&apos;ajustement de la perspective, la perspective de chaque ligne ajustée de nouveau par les meilleures polices de la seconde passe, sur une grille plus fine, ces polices comparées aussi aux lignes vues ainsi : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>With the keystone fit, the second pass&apos;s faces chosen by the better of their quick-pass scores on the lines as found and as fitted: on (the default) or off.</source>
        <translation>Avec l&apos;ajustement de la perspective, les polices de la seconde passe choisies par le meilleur de leurs scores de la passe rapide sur les lignes telles que trouvées et telles qu&apos;ajustées : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>Lines whose turn and keystone could not be read from their letters seen under a few turns and keystones, the view every face&apos;s quick pass judges best compared: on (the default) or off.</source>
        <translation>Lignes dont l&apos;inclinaison et la perspective n&apos;ont pu être lues sur leurs lettres vues sous quelques inclinaisons et perspectives, la vue que la passe rapide de toutes les polices juge la meilleure comparée : on (par défaut) ou off.</translation>
        <source>With the keystone fit, small lines (drawn as the picture shows them, such as body text) fitted too: on (the default) or off.</source>
        <translation>Avec l&apos;ajustement de la perspective, les petites lignes (dessinées comme l&apos;image les montre, le texte courant par exemple) ajustées aussi : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>With --fit-small-lines, small lines found level by the straightening fitted too: on (the default) or off.</source>
        <translation>Avec --fit-small-lines, les petites lignes que le redressement trouve droites ajustées aussi : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>Lines no face draws well also compared with drawings broken at one character, the letters after it moved as a block, kept where that finds the text misread by a letter (wrong, extra or missing): on (the default) or off.</source>
        <translation>Lignes qu&apos;aucune police ne dessine bien comparées aussi à des dessins coupés à un caractère, les lettres suivantes déplacées d&apos;un bloc, gardés là où le texte s&apos;avère mal lu d&apos;une lettre (fausse, en trop ou manquante) : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>With --misreads, the first or last letter of a line may be the misread one, its room kept: on (the default) or off.</source>
        <translation>Avec --misreads, la première ou la dernière lettre d&apos;une ligne peut être la lettre mal lue, sa place gardée : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>Each face&apos;s slants climbed from its likeliest one, one slant past each best, rather than all drawn: on (the default) or off.</source>
        <translation>Les inclinaisons de chaque police parcourues depuis la plus probable, jusqu&apos;à une au-delà de chaque meilleure, plutôt que toutes dessinées : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>Letter-spaced drawings made with each letter on its own, without the faces&apos; ligatures (fi, fl), as renderers letter-space text: on (the default) or off.</source>
        <translation>Dessins espacés faits lettre par lettre, sans les ligatures des polices (fi, fl), comme les logiciels espacent le texte : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>Lines of a blurred picture compared with drawings blurred as much, made as the picture shows them: on (the default) or off.</source>
        <translation>Lignes d&apos;une image floue comparées à des dessins aussi flous, faits comme l&apos;image les montre : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>Long text compared on a bounded sample of its words: on (the default) or off (whole lines, up to a safety limit).</source>
        <translation>Texte long comparé sur un échantillon borné de ses mots : on (par défaut) ou off (lignes entières, jusqu&apos;à une limite de sûreté).</translation>
    </message>
    <message>
        <source>Cannot write: %1
</source>
        <translation>Impossible d&apos;écrire : %1
</translation>
    </message>
    <message>
        <source>PNG file to write.</source>
        <translation>Fichier PNG à écrire.</translation>
    </message>
    <message>
        <source>Writes the picture&apos;s silhouette.</source>
        <translation>Écrit la silhouette de l&apos;image.</translation>
    </message>
    <message>
        <source>-o OUT.png is missing.
</source>
        <translation>Il manque -o SORTIE.png.
</translation>
    </message>
    <message>
        <source>No text recognition (empty texts).</source>
        <translation>Sans reconnaissance du texte (textes vides).</translation>
    </message>
    <message>
        <source>Lists the picture&apos;s text lines, top to bottom, with their recognised text.</source>
        <translation>Liste les lignes de texte de l&apos;image, de haut en bas, avec leur texte reconnu.</translation>
    </message>
    <message>
        <source>light on dark</source>
        <translation>clair sur sombre</translation>
    </message>
    <message>
        <source>dark on light</source>
        <translation>sombre sur clair</translation>
    </message>
    <message>
        <source>line</source>
        <translation>ligne</translation>
    </message>
    <message>
        <source>No text line found.
</source>
        <translation>Aucune ligne de texte trouvée.
</translation>
    </message>
    <message>
        <source>Folder of fonts to compare beside the installed ones, without installing them (repeatable).</source>
        <translation>Dossier de polices à comparer avec les polices installées, sans les installer (répétable).</translation>
    </message>
    <message>
        <source>Font folder %1: %2
</source>
        <translation>Dossier de polices %1 : %2
</translation>
    </message>
    <message>
        <source>auto (turned and keystoned lines made level before they are compared and read; the default) or off (the lines as found).</source>
        <translation>auto (les lignes tournées ou vues en perspective sont redressées avant d&apos;être comparées et lues ; par défaut) ou off (les lignes telles que trouvées).</translation>
    </message>
    <message>
        <source>--straighten expects auto or off.</source>
        <translation>--straighten attend auto ou off.</translation>
    </message>
    <message>
        <source>Usage: glyphwick-cli COMMAND [options]

Commands:
  mask PICTURE -o OUT.png    writes the silhouette (ink white on black)
  lines PICTURE [--json] [--no-ocr] [--straighten auto|off]
                             lists the detected text lines, top to bottom, with their text
  fonts [--json]             lists the installed font faces, in scan order
  identify PICTURE [--text TEXT ...] [--json] [--top N] [--straighten auto|off] [--overlays DIR]
                             ranks the installed fonts by likeness

&quot;glyphwick-cli COMMAND --help&quot; describes a command&apos;s options.
</source>
        <translation>Usage : glyphwick-cli COMMANDE [options]

Commandes :
  mask IMAGE -o SORTIE.png   écrit la silhouette (encre blanche sur noir)
  lines IMAGE [--json] [--no-ocr] [--straighten auto|off]
                             liste les lignes de texte détectées, de haut en bas, et leur texte
  fonts [--json]             liste les polices installées, dans l&apos;ordre de l&apos;analyse
  identify IMAGE [--text TEXTE ...] [--json] [--top N] [--straighten auto|off] [--overlays DOSSIER]
                             classe les polices installées selon leur ressemblance

« glyphwick-cli COMMANDE --help » décrit les options d&apos;une commande.
</translation>
    </message>
    <message>
        <source>--%1 expects on or off.
</source>
        <translation>--%1 attend on ou off.
</translation>
    </message>
    <message>
        <source>Each line&apos;s own ranking besides the combined one, shown when the lines&apos; best faces differ: on (the default) or off.</source>
        <translation>Le classement propre à chaque ligne en plus du classement d&apos;ensemble, montré quand les meilleures polices des lignes diffèrent : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>Faces with the same shapes as a better-ranked one shown with it, as one result: on (the default) or off.</source>
        <translation>Les polices aux mêmes formes qu&apos;une mieux classée montrées avec elle, en un seul résultat : on (par défaut) ou off.</translation>
    </message>
    <message>
        <source>With --blur, straightened lines of a blurred picture compared with blurred drawings too: on (the default) or off.</source>
        <translation>Avec --blur, les lignes redressées d&apos;une image floue comparées elles aussi à des tracés flous : on (par défaut) ou off.</translation>
    </message>
</context>
<context>
    <name>ColorLegend</name>
    <message>
        <source>picture</source>
        <translation>image</translation>
    </message>
    <message>
        <source>font</source>
        <translation>police</translation>
    </message>
    <message>
        <source>both</source>
        <translation>les deux</translation>
    </message>
</context>
<context>
    <name>ContentView</name>
    <message>
        <source>Open a picture</source>
        <translation>Ouvrir une image</translation>
    </message>
</context>
<context>
    <name>FilterField</name>
    <message>
        <source>Filter the fonts</source>
        <translation>Filtrer les polices</translation>
    </message>
</context>
<context>
    <name>FontFolderTexts</name>
    <message>
        <source>Reading…</source>
        <translation>Lecture…</translation>
    </message>
    <message>
        <source>This folder does not exist.</source>
        <translation>Ce dossier n&apos;existe pas.</translation>
    </message>
    <message>
        <source>This is a file, not a folder.</source>
        <translation>C&apos;est un fichier, pas un dossier.</translation>
    </message>
    <message>
        <source>This folder cannot be read.</source>
        <translation>Ce dossier ne peut pas être lu.</translation>
    </message>
    <message>
        <source>No font in this folder.</source>
        <translation>Aucune police dans ce dossier.</translation>
    </message>
    <message>
        <source>1 font</source>
        <translation>1 police</translation>
    </message>
    <message>
        <source>%1 fonts</source>
        <translation>%1 polices</translation>
    </message>
    <message>
        <source>1 file is not a usable font.</source>
        <translation>1 fichier n&apos;est pas une police utilisable.</translation>
    </message>
    <message>
        <source>%1 files are not usable fonts.</source>
        <translation>%1 fichiers ne sont pas des polices utilisables.</translation>
    </message>
    <message>
        <source>1 item could not be opened.</source>
        <translation>1 élément n&apos;a pas pu être ouvert.</translation>
    </message>
    <message>
        <source>%1 items could not be opened.</source>
        <translation>%1 éléments n&apos;ont pas pu être ouverts.</translation>
    </message>
    <message>
        <source>Too many files: only the first %1 were looked at.</source>
        <translation>Trop de fichiers : seuls les %1 premiers ont été examinés.</translation>
    </message>
</context>
<context>
    <name>FontFoldersDialog</name>
    <message>
        <source>Font folders</source>
        <translation>Dossiers de polices</translation>
    </message>
    <message>
        <source>The fonts in these folders are compared with the installed ones, without being installed.</source>
        <translation>Les polices de ces dossiers sont comparées avec les polices installées, sans être installées.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Retirer</translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation>Retirer %1</translation>
    </message>
    <message>
        <source>No folder yet.</source>
        <translation>Aucun dossier pour l&apos;instant.</translation>
    </message>
    <message>
        <source>Add a folder…</source>
        <translation>Ajouter un dossier…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Choose a folder of fonts</source>
        <translation>Choisir un dossier de polices</translation>
    </message>
</context>
<context>
    <name>Glyphwick::Ui::ContentState</name>
    <message>
        <source>Pictures (%1)</source>
        <translation>Images (%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Finding the lines…</source>
        <translation>Recherche des lignes…</translation>
    </message>
</context>
<context>
    <name>GroupTexts</name>
    <message>
        <source>Same shapes: %1</source>
        <translation>Mêmes formes : %1</translation>
    </message>
    <message>
        <source>Line %1 · %2</source>
        <translation>Ligne %1 · %2</translation>
    </message>
</context>
<context>
    <name>HowItWorks</name>
    <message>
        <source>How it works</source>
        <translation>Comment ça marche</translation>
    </message>
    <message>
        <source>Drop a picture of lettering: logo, poster, screenshot.</source>
        <translation>Dépose une image de lettrage : logo, affiche, capture.</translation>
    </message>
    <message>
        <source>Check the text read for each line. Case matters.</source>
        <translation>Vérifie le texte lu pour chaque ligne. La casse compte.</translation>
    </message>
    <message>
        <source>Scan: every font on your computer is laid over the picture.</source>
        <translation>Balaye : chaque police de ton ordinateur est superposée à l&apos;image.</translation>
    </message>
</context>
<context>
    <name>LineSelector</name>
    <message>
        <source>The lines look set in different fonts:</source>
        <translation>Les lignes semblent composées dans des polices différentes :</translation>
    </message>
    <message>
        <source>All lines</source>
        <translation>Toutes les lignes</translation>
    </message>
</context>
<context>
    <name>LinesPanel</name>
    <message>
        <source>Detected lines (%1)</source>
        <translation>Lignes détectées (%1)</translation>
    </message>
    <message>
        <source>Case matters: fix the text if it does not match the picture exactly.</source>
        <translation>La casse compte : corrige le texte s&apos;il ne correspond pas exactement à l&apos;image.</translation>
    </message>
    <message>
        <source>No line. Change the polarity or the threshold.</source>
        <translation>Aucune ligne. Change la polarité ou le seuil.</translation>
    </message>
    <message>
        <source>text of the line</source>
        <translation>texte de la ligne</translation>
    </message>
    <message>
        <source>Read again</source>
        <translation>Relire le texte</translation>
    </message>
    <message>
        <source>Read the text of the picture again (OCR)</source>
        <translation>Relire le texte de l&apos;image (OCR)</translation>
    </message>
    <message>
        <source>Compare this line</source>
        <translation>Comparer cette ligne</translation>
    </message>
    <message>
        <source>Compare line %1</source>
        <translation>Comparer la ligne %1</translation>
    </message>
    <message>
        <source>Text of line %1</source>
        <translation>Texte de la ligne %1</translation>
    </message>
</context>
<context>
    <name>ModeSwitch</name>
    <message>
        <source>Picture</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Silhouette</source>
        <translation>Silhouette</translation>
    </message>
</context>
<context>
    <name>OptionsPanel</name>
    <message>
        <source>Silhouette</source>
        <translation>Silhouette</translation>
    </message>
    <message>
        <source>Light on dark</source>
        <translation>Clair sur sombre</translation>
    </message>
    <message>
        <source>Dark on light</source>
        <translation>Sombre sur clair</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Seuil</translation>
    </message>
    <message>
        <source>Bevel</source>
        <translation>Biseau</translation>
    </message>
    <message>
        <source>Recovers the bevelled or softened edge around the letters</source>
        <translation>Récupère le contour biseauté ou adouci autour des lettres</translation>
    </message>
</context>
<context>
    <name>OverlaySheet</name>
    <message>
        <source>Copy the name</source>
        <translation>Copier le nom</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>OverlayStrip</name>
    <message>
        <source>Enlarge the overlay</source>
        <translation>Agrandir la superposition</translation>
    </message>
</context>
<context>
    <name>PictureBox</name>
    <message>
        <source>Drop a picture here</source>
        <translation>Dépose une image ici</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Open a picture (Ctrl+O)</source>
        <translation>Ouvrir une image (Ctrl+O)</translation>
    </message>
</context>
<context>
    <name>PictureSection</name>
    <message>
        <source>Picture</source>
        <translation>Image</translation>
    </message>
</context>
<context>
    <name>PreviewPane</name>
    <message>
        <source>Silhouette</source>
        <translation>Silhouette</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Check the text of each line, on the left.</source>
        <translation>Vérifie le texte de chaque ligne, à gauche.</translation>
    </message>
    <message>
        <source>Then scan: every font on your computer is compared with the silhouette.</source>
        <translation>Puis balaye : chaque police de ton ordinateur est comparée à la silhouette.</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Balayer</translation>
    </message>
</context>
<context>
    <name>PrimaryMenu</name>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
</context>
<context>
    <name>QuorKit</name>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
</context>
<context>
    <name>QuorRemote</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>New version of %1: %2</source>
        <translation>Nouvelle version de %1 : %2</translation>
    </message>
    <message>
        <source>You have version %1. The app will relaunch by itself.</source>
        <translation>Vous avez la version %1. L&apos;application se relancera toute seule.</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Mettre à jour</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>Skip this version</source>
        <translation>Ignorer cette version</translation>
    </message>
    <message>
        <source>%1 is up to date</source>
        <translation>%1 est à jour</translation>
    </message>
    <message>
        <source>Version %1 — no newer version for now.</source>
        <translation>Version %1 — aucune nouvelle version pour l&apos;instant.</translation>
    </message>
    <message>
        <source>Updates could not be checked</source>
        <translation>Impossible de vérifier les mises à jour</translation>
    </message>
    <message>
        <source>Check the internet connection and try again.</source>
        <translation>Vérifiez la connexion Internet puis réessayez.</translation>
    </message>
    <message>
        <source>The update could not be installed</source>
        <translation>La mise à jour n&apos;a pas pu s&apos;installer</translation>
    </message>
    <message>
        <source>You can download it from %1.</source>
        <translation>Vous pouvez la télécharger à la main sur %1.</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Rechercher les mises à jour…</translation>
    </message>
</context>
<context>
    <name>ResultCard</name>
    <message>
        <source>CLOSEST</source>
        <translation>LA PLUS PROCHE</translation>
    </message>
    <message>
        <source>Copy the name</source>
        <translation>Copier le nom</translation>
    </message>
    <message>
        <source>Show the file</source>
        <translation>Afficher le fichier</translation>
    </message>
    <message>
        <source>Open the font</source>
        <translation>Ouvrir la police</translation>
    </message>
    <message>
        <source>Rank %1, %2, %3</source>
        <translation>Rang %1, %2, %3</translation>
    </message>
</context>
<context>
    <name>ResultText</name>
    <message>
        <source>slanted %1°  ·  width ×%2</source>
        <extracomment>The slant in degrees with its sign, then the width ratio.</extracomment>
        <translation>penchée %1°  ·  chasse ×%2</translation>
    </message>
    <message>
        <source>turned %1°</source>
        <extracomment>How far a line of the picture was turned to make it level, in degrees.</extracomment>
        <translation>tournée de %1°</translation>
    </message>
    <message>
        <source>perspective %1%</source>
        <extracomment>How much shorter one end of a line was than the other (seen from the side), in per cent.</extracomment>
        <translation>perspective %1 %</translation>
    </message>
    <message>
        <source>  ·  tracking %1 em</source>
        <extracomment>The letter-spacing the face was drawn with to match, in em, with its sign.</extracomment>
        <translation>  ·  interlettrage %1 em</translation>
    </message>
    <message>
        <source>  ·  unkerned</source>
        <translation>  ·  sans crénage</translation>
    </message>
</context>
<context>
    <name>ResultsHeader</name>
    <message>
        <source>%1 results</source>
        <translation>%1 résultats</translation>
    </message>
</context>
<context>
    <name>SameShapesList</name>
    <message>
        <source>Hide the faces with the same shapes</source>
        <translation>Masquer les polices aux mêmes formes</translation>
    </message>
    <message>
        <source>Show the faces with the same shapes</source>
        <translation>Afficher les polices aux mêmes formes</translation>
    </message>
    <message>
        <source>Copy the name</source>
        <translation>Copier le nom</translation>
    </message>
    <message>
        <source>Copy the name of %1</source>
        <translation>Copier le nom de %1</translation>
    </message>
    <message>
        <source>Show the file</source>
        <translation>Afficher le fichier</translation>
    </message>
    <message>
        <source>Show the file of %1</source>
        <translation>Afficher le fichier de %1</translation>
    </message>
    <message>
        <source>Open the font</source>
        <translation>Ouvrir la police</translation>
    </message>
    <message>
        <source>Open the font %1</source>
        <translation>Ouvrir la police %1</translation>
    </message>
</context>
<context>
    <name>ScanProgressView</name>
    <message>
        <source>Scanning the fonts</source>
        <translation>Balayage des polices</translation>
    </message>
    <message>
        <source>%1 %   ·   %2 fonts</source>
        <translation>%1 %   ·   %2 polices</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
</context>
<context>
    <name>StatusBar</name>
    <message>
        <source>On this computer · %1 fonts</source>
        <translation>Sur cet ordinateur · %1 polices</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>open</source>
        <translation>ouvrir</translation>
    </message>
    <message>
        <source>Shift+Ctrl+V</source>
        <translation>Maj+Ctrl+V</translation>
    </message>
    <message>
        <source>paste</source>
        <translation>coller</translation>
    </message>
    <message>
        <source>Ctrl+Enter</source>
        <translation>Ctrl+Entrée</translation>
    </message>
    <message>
        <source>scan</source>
        <translation>balayer</translation>
    </message>
    <message>
        <source>On this computer · %1 fonts + %2 in folders</source>
        <translation>Sur cet ordinateur · %1 polices + %2 dans des dossiers</translation>
    </message>
</context>
<context>
    <name>StatusTexts</name>
    <message>
        <source>Drop a picture, paste it (Shift+Ctrl+V) or open a file.</source>
        <translation>Dépose une image, colle-la (Maj+Ctrl+V) ou ouvre un fichier.</translation>
    </message>
    <message>
        <source>Unreadable picture: %1</source>
        <translation>Image illisible : %1</translation>
    </message>
    <message>
        <source>Unreadable picture.</source>
        <translation>Image illisible.</translation>
    </message>
    <message>
        <source>Loaded: %1 — %2×%3 px</source>
        <translation>Chargé : %1 — %2×%3 px</translation>
    </message>
    <message>
        <source>Nothing usable on the clipboard.</source>
        <translation>Rien d&apos;exploitable dans le presse-papiers.</translation>
    </message>
    <message>
        <source>No line of text detected — adjust the threshold or the polarity.</source>
        <translation>Aucune ligne de texte détectée — ajuste le seuil ou la polarité.</translation>
    </message>
    <message>
        <source>Enter the text of at least one line.</source>
        <translation>Renseigne le texte d&apos;au moins une ligne.</translation>
    </message>
    <message>
        <source>Scanning %1 fonts…</source>
        <translation>Balayage de %1 polices…</translation>
    </message>
    <message>
        <source>Scan cancelled.</source>
        <translation>Balayage annulé.</translation>
    </message>
    <message>
        <source>%1 fonts compared in %2 s — best: %3 (%4 %)</source>
        <translation>%1 polices comparées en %2 s — meilleure : %3 (%4 %)</translation>
    </message>
    <message>
        <source>No font contains all these letters.</source>
        <translation>Aucune police ne contient toutes ces lettres.</translation>
    </message>
    <message>
        <source>The scan failed.</source>
        <translation>La recherche a échoué.</translation>
    </message>
    <message>
        <source>Copied: %1</source>
        <translation>Copié : %1</translation>
    </message>
    <message>
        <source>dropped picture</source>
        <translation>image déposée</translation>
    </message>
    <message>
        <source>Text recognition unavailable: its models are missing — type the lines&apos; texts or run the set-up again.</source>
        <translation>Reconnaissance du texte indisponible : ses modèles manquent — saisis le texte des lignes ou relance l&apos;installation.</translation>
    </message>
    <message>
        <source>line %1: %2 (%3 %)</source>
        <translation>ligne %1 : %2 (%3 %)</translation>
    </message>
    <message>
        <source>%1 fonts compared in %2 s — best by line: %3</source>
        <translation>%1 polices comparées en %2 s — meilleure par ligne : %3</translation>
    </message>
    <message>
        <source>Reading the picture…</source>
        <translation>Lecture de l&apos;image…</translation>
    </message>
    <message>
        <source>Comparing the closest fonts more finely…</source>
        <translation>Comparaison plus fine des polices les plus proches…</translation>
    </message>
</context>
<context>
    <name>StepBar</name>
    <message>
        <source>Drop</source>
        <translation>Déposer</translation>
    </message>
    <message>
        <source>Check the text</source>
        <translation>Vérifier le texte</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Balayer</translation>
    </message>
</context>
<context>
    <name>TopBar</name>
    <message>
        <source>Open…</source>
        <translation>Ouvrir…</translation>
    </message>
    <message>
        <source>Open a picture (Ctrl+O)</source>
        <translation>Ouvrir une image (Ctrl+O)</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Coller</translation>
    </message>
    <message>
        <source>Paste a picture or a screenshot (Shift+Ctrl+V)</source>
        <translation>Coller une image ou une capture (Maj+Ctrl+V)</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Balayer</translation>
    </message>
    <message>
        <source>Ctrl+Enter</source>
        <translation>Ctrl+Entrée</translation>
    </message>
    <message>
        <source>Compare the picture with the %1 fonts of this computer (Ctrl+Enter)</source>
        <translation>Comparer l&apos;image aux %1 polices de cet ordinateur (Ctrl+Entrée)</translation>
    </message>
    <message>
        <source>Step %1 of 3: %2</source>
        <translation>Étape %1 sur 3 : %2</translation>
    </message>
</context>
<context>
    <name>WelcomeView</name>
    <message>
        <source>Drop a picture.</source>
        <translation>Dépose une image.</translation>
    </message>
    <message>
        <source>Find its font.</source>
        <translation>Retrouve sa police.</translation>
    </message>
    <message>
        <source>quorGlyphwick reads the text, cuts out the letters and compares them with every font installed on your computer.
The closest come first, with an overlay to check by eye.</source>
        <translation>quorGlyphwick lit le texte, détoure les lettres et les compare à chaque police installée sur ton ordinateur.
Les plus proches arrivent en tête, avec une superposition pour vérifier à l&apos;œil.</translation>
    </message>
    <message>
        <source>Choose a picture…</source>
        <translation>Choisir une image…</translation>
    </message>
    <message>
        <source>Ctrl+O</source>
        <translation>Ctrl+O</translation>
    </message>
    <message>
        <source>Paste a screenshot</source>
        <translation>Coller une capture</translation>
    </message>
    <message>
        <source>%1 fonts on this computer   ·   your pictures never leave your computer</source>
        <translation>%1 polices sur cet ordinateur   ·   tes images ne quittent jamais ton ordinateur</translation>
    </message>
    <message>
        <source>%1 fonts on this computer + %2 in folders   ·   your pictures never leave your computer</source>
        <translation>%1 polices sur cet ordinateur + %2 dans des dossiers   ·   tes images ne quittent jamais ton ordinateur</translation>
    </message>
</context>
<context>
    <name>WindowMenuTexts</name>
    <message>
        <source>Font folders…</source>
        <translation>Dossiers de polices…</translation>
    </message>
</context>
</TS>
