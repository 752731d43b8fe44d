// Annotated games read by real programs: pgn-extract replays the engine's own notation, pdflatex
// typesets the LaTeX file with the chess12 macros, and a headless Chromium renders the HTML page
// with its board images. Each test skips when its program is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

using e2e::Process;
using e2e::TempFolder;

// The first of the names that is installed, or the empty text.
std::string FindTool(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string full = e2e::FindProgram(name);
    if (!full.empty()) return full;
  }
  return {};
}

std::string FixtureText(const std::string& name) {
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind("/e2e/")) + "/fixtures/pgn/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs one annotate command word on the two fixture games (both sides, every move, margin half a
// pawn) at a fixed depth; the command's time limit is far beyond what the depth needs.
// "quit" is sent only once the file is complete: a line that waits while a search runs is taken
// by the search, and "quit" would end the program in the middle of the annotation.
std::string AnnotateFixture(const TempFolder& folder, const std::string& word, const std::string& extension,
                            const std::string& file_end) {
  folder.Write("games.pgn", FixtureText("annotate_games.pgn"));
  Process engine({e2e::SingleProgram()}, folder.path(), e2e::FolderEnvironment(folder));
  engine.SendLine("sd 3");
  engine.SendLine(word + " games.pgn bw 1-99 0.5 999");
  std::string output;
  for (int wait = 0; wait < 2400; ++wait) {
    output = folder.Read("games.pgn" + extension);
    if (output.size() >= file_end.size() && output.compare(output.size() - file_end.size(), file_end.size(), file_end) == 0)
      break;
    usleep(50000);
  }
  engine.SendLine("quit");
  EXPECT_EQ(engine.Wait(60), 0);
  output = folder.Read("games.pgn" + extension);
  EXPECT_FALSE(output.empty()) << e2e::PlainText(engine.output());
  return output;
}

TEST(AnnotatePeers, PgnExtractReplaysTheAnnotatedGames) {
  const std::string tool = FindTool({"pgn-extract"});
  if (tool.empty()) GTEST_SKIP() << "pgn-extract is not installed (Debian package pgn-extract)";
  TempFolder folder;
  const std::string ant = AnnotateFixture(folder, "annotate", ".ant", "       0-1 \n");
  ASSERT_NE(ant.find("({3:"), std::string::npos) << ant;
  Process reader({tool, "-o" + folder.File("replayed.pgn"), "-l" + folder.File("check.log"), "games.pgn.ant"},
                 folder.path(), {});
  EXPECT_EQ(reader.Wait(60), 0);
  const std::string log = folder.Read("check.log");
  // Every move of both games, variations included, is legal where it stands.
  EXPECT_NE(log.find("2 games matched out of 2."), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed to make move"), std::string::npos) << log;
  const std::string replayed = folder.Read("replayed.pgn");
  EXPECT_NE(replayed.find("[Black \"O\\\"Neil <Jr>\"]"), std::string::npos) << replayed;
  EXPECT_NE(replayed.find("[FEN \"6k1/5ppp/8/8/8/7P/r4PP1/6K1 b - - 0 1\"]"), std::string::npos) << replayed;
  EXPECT_NE(replayed.find("4. Qxf7# $18)"), std::string::npos) << replayed;
  EXPECT_NE(replayed.find("{ suggested 3:"), std::string::npos) << replayed;
}

TEST(AnnotatePeers, PdflatexTypesetsTheLatexFile) {
  const std::string pdflatex = FindTool({"pdflatex"});
  const std::string kpsewhich = FindTool({"kpsewhich"});
  if (pdflatex.empty() || kpsewhich.empty())
    GTEST_SKIP() << "pdflatex is not installed (Debian packages texlive-games and texlive-latex-extra)";
  TempFolder folder;
  {
    Process lookup({kpsewhich, "chess.sty", "a4wide.sty"}, folder.path(), {});
    lookup.Wait(60);
    if (lookup.output().find("chess.sty") == std::string::npos || lookup.output().find("a4wide.sty") == std::string::npos)
      GTEST_SKIP() << "the chess12 or a4wide LaTeX package is missing (Debian packages texlive-games and "
                      "texlive-latex-extra)";
  }
  const std::string tex = AnnotateFixture(folder, "annotatet", ".tex", "\\end{document}\n");
  ASSERT_NE(tex.find("\\begin{variation}"), std::string::npos) << tex;
  // The chess fonts are made on first use; that can take a while on a fresh machine.
  Process typesetter({pdflatex, "-interaction=nonstopmode", "-halt-on-error", "games.pgn.tex"}, folder.path(), {});
  const int code = typesetter.Wait(240);
  const std::string log = folder.Read("games.pgn.log");
  EXPECT_EQ(code, 0) << e2e::PlainText(typesetter.output());
  EXPECT_TRUE(folder.Exists("games.pgn.pdf"));
  EXPECT_EQ(log.find("\n! "), std::string::npos) << log;
  EXPECT_NE(log.find("Output written on games.pgn.pdf"), std::string::npos) << log;
  // The page reads as written: the depth:score remarks of the lines are not turned into chess
  // notation (where ':' prints as "...").
  const std::string pdftotext = FindTool({"pdftotext"});
  if (pdftotext.empty()) return;
  Process reader({pdftotext, "games.pgn.pdf", "games.txt"}, folder.path(), {});
  EXPECT_EQ(reader.Wait(60), 0);
  const std::string page = folder.Read("games.txt");
  EXPECT_NE(page.find("[{3:"), std::string::npos) << page;
  EXPECT_NE(page.find("{suggested 3:"), std::string::npos) << page;
  EXPECT_EQ(page.find(". . .,"), std::string::npos) << page;
}

TEST(AnnotatePeers, ChromiumRendersThePageWithItsBoardImages) {
  const std::string chromium = FindTool({"chromium", "chromium-browser"});
  if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
  TempFolder folder;
  const std::string html = AnnotateFixture(folder, "annotateh", ".html", "</HTML>\n");
  ASSERT_NE(html.find("<TABLE"), std::string::npos) << html;
  // A copy of the page with a script that reports, once everything has loaded, how many images
  // there are and how many decoded to a picture, and whether any text of the game turned into markup.
  const std::string probe =
      "<script>window.addEventListener('load', function () {"
      "  var images = document.images, loaded = 0;"
      "  for (var i = 0; i < images.length; i++)"
      "    if (images[i].complete && images[i].naturalWidth > 0 && images[i].naturalHeight > 0) loaded++;"
      "  var stray = document.getElementsByTagName('cup').length + document.getElementsByTagName('jr').length;"
      "  var text = document.body.innerText.indexOf('[Event \"Club & <Cup> 50%\"]') >= 0 ? 1 : 0;"
      "  var p = document.createElement('p'); p.id = 'probe';"
      "  p.textContent = ['PROBE', 'images=' + images.length, 'loaded=' + loaded, 'stray=' + stray,"
      "                   'text=' + text].join(' ');"
      "  document.body.appendChild(p);"
      "});</script>";
  std::string page = html;
  const std::size_t body_end = page.rfind("</BODY>");
  ASSERT_NE(body_end, std::string::npos);
  page.insert(body_end, probe);
  folder.Write("probe.html", page);
  Process browser({chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                   "--user-data-dir=" + folder.File("profile"), "--virtual-time-budget=10000", "--dump-dom",
                   "file://" + folder.File("probe.html")},
                  folder.path(), {}, false, true);
  ASSERT_TRUE(browser.WaitForText("PROBE images=", 120)) << e2e::PlainText(browser.output());
  browser.Wait(60);
  const std::string out = browser.output();
  const std::size_t at = out.find("PROBE images=");
  int images = -1, loaded = -1, stray = -1, text = -1;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "PROBE images=%d loaded=%d stray=%d text=%d", &images, &loaded, &stray, &text), 4)
      << out.substr(at, 80);
  // Diagrams of the commented positions: 64 squares each, every one of them a decoded image.
  EXPECT_GT(images, 0);
  EXPECT_EQ(images % 64, 0) << images;
  EXPECT_EQ(loaded, images);
  EXPECT_EQ(stray, 0) << "names and tags must not become markup";
  EXPECT_EQ(text, 1) << "the event tag is shown as written";
}

}  // namespace
